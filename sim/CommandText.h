// SPDX-License-Identifier: MIT
// Turns one command-channel text into a command the robot acts on. Texts it does not know, or whose
// numbers do not parse, become Unknown: the robot accepts and ignores them, as a real one does.
#pragma once

#include "sim/LinkPace.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace sim {

enum class Posture { Stand, Sit, Lie };

struct UnknownCommand {};
struct WalkCommand {
    int style = 0;     // 0 for the plain WALK text
    int direction = 0; // degrees, 0 ahead, positive to the left
    int distance = 0;  // millimetres
};
struct TurnCommand {
    int style = 0;
    int degrees = 0; // positive turns left
};
struct HeadCommand {
    int pan = 0;  // degrees, positive to the left
    int tilt = 0; // degrees, positive up
};
struct PostureCommand {
    Posture posture = Posture::Stand;
};
struct StopWalkCommand {};
struct KickCommand {
    int direction = 0; // degrees, positive to the left
    int strength = 0;
};
struct HeadHitCommand {
    int side = 0; // +1 left, 0 straight, -1 right
};
struct DeviceCommand {
    int device = 0;
    int value = 0;
};
struct RunCommand {};
struct EndCommand {};
struct SetCommand {
    std::string name;
    int value = 0;
};
struct DimensionCommand {
    std::string name;
    int bytes = 0;
};
struct TieCommand {
    std::string name;
    int element = 0;
    std::string variable;
};
struct StepCommand {
    std::int64_t micros = 0;
};
struct QueryCommand {
    std::string name;
};
// What the robot does to its replies to one telemetry request until the faults are switched off.
enum class ReplyFault {
    None,
    Silent,         // the request is taken and never answered
    Cut,            // the first half of the reply, then nothing more of it
    Close,          // the first half of the reply, then the connection is closed
    LengthMinusOne, // the length field says -1; the payload follows
    LengthZero,     // the length field says 0 (nothing ready) and nothing follows
    LengthOneMore,  // the length field and the payload have one byte too many
    LengthMost,     // the length field says 2^31-1; the payload follows
    BadMagic,       // the payload's first four bytes are not the camera frame's magic
};
// "SIM:FAULT:<request>:<fault>" switches a fault on for one request; "SIM:FAULT:OFF" switches all off
// (request 0, ReplyFault::None).
struct FaultCommand {
    std::uint8_t request = 0;
    ReplyFault fault = ReplyFault::None;
};

// "SIM:LINK:<rate>:<ms>" paces the telemetry replies from now on; "SIM:LINK:OFF" stops pacing (all zero).
struct LinkCommand {
    LinkPace pace;
};

using Command =
    std::variant<UnknownCommand, WalkCommand, TurnCommand, HeadCommand, PostureCommand, StopWalkCommand,
                 KickCommand, HeadHitCommand, DeviceCommand, RunCommand, EndCommand, SetCommand,
                 DimensionCommand, TieCommand, StepCommand, QueryCommand, FaultCommand, LinkCommand>;

Command ParseCommand(std::string_view text);

} // namespace sim
