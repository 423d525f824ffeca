// SPDX-License-Identifier: MIT
// The motions an operator can ask for, by meaning, and the command texts each one sends in each panel. The
// one place that holds a motion's text: the buttons, keys, typed texts, the pad and the phone only name a
// motion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class DrivePanel : std::uint8_t { Simple, Soccer, Complex };

// The panel's name on the command line and on the phone remote's page.
constexpr std::string_view PanelName(DrivePanel panel) {
    switch (panel) {
    case DrivePanel::Soccer:
        return "soccer";
    case DrivePanel::Complex:
        return "complex";
    case DrivePanel::Simple:
        break;
    }
    return "simple";
}

// The walk pad's eight controls: six walks and two turns.
enum class WalkMotion : std::uint8_t {
    Fwd,
    Bwd,
    ForwardLeft,
    ForwardRight,
    BackLeft,
    BackRight,
    TurnLeft,
    TurnRight
};
inline constexpr int kWalkMotionCount = 8;

enum class Posture : std::uint8_t { Stand, Sit, Lie };
inline constexpr int kPostureCount = 3;

// The Soccer panel's kicks.
enum class Kick : std::uint8_t { HeadLeft, HeadRight, Head, PawLeft, PawRight };
inline constexpr int kKickCount = 5;

// The Complex panel's nine Look buttons, laid out as they are: row by row from the top left.
enum class HeadMove : std::uint8_t { UpLeft, Up, UpRight, Left, Centre, Right, DownLeft, Down, DownRight };
inline constexpr int kHeadMoveCount = 9;

inline constexpr int kWalkValue = 10000;
inline constexpr int kMotionTextSize = 64;
inline constexpr const char* kStopWalkText = "PLAY:ACTION:STOP_WALK";

using MotionText = std::array<char, kMotionTextSize>;

// The short name the command log and the phone use for a control: "Fwd", "FL", "Left", "Sit", "Paw L" ...
std::string_view WalkMotionName(WalkMotion motion);
std::string_view PostureName(Posture posture);
std::string_view KickName(Kick kick);
std::string_view HeadMoveName(HeadMove move);

// The text of a walk-pad control: the Simple panel's plain walk, or the Soccer and Complex panels' walk in
// their walk style.
MotionText WalkText(WalkMotion motion, std::optional<int> walkStyle);
// The Soccer panel's walking speeds: each one's name and the walk style its walks and turns then carry.
struct WalkSpeed {
    const char* name;
    int walkStyle;
};
inline constexpr std::array<WalkSpeed, 4> kWalkSpeeds = {
    {{"Hyper", 13}, {"Fast", 3}, {"Normal", 2}, {"Bandy", 46}}};
// The walk style a panel (or a team's robot) starts with: Normal's.
inline constexpr int kStartWalkStyle = kWalkSpeeds[2].walkStyle;
const char* PostureText(Posture posture);
const char* KickText(Kick kick);
MotionText HeadMoveText(HeadMove move);

enum class Motion : std::uint8_t {
    None,    // not a motion of the legs (a head move, a setting, a query): changes nothing
    Walking, // a walk or a turn: the robot goes on until told otherwise
    Halting, // a stop, a posture, a kick or any other action: the robot ends up still
};

// What a text sent on the command channel does to the legs, whoever wrote it.
Motion MotionOf(std::string_view text);
