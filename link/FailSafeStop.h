// SPDX-License-Identifier: MIT
// What the robot's legs were last told, and the one stop a fail-safe sends: only while the last motion
// text sent was a walk or a turn, and never twice in a row.
#pragma once

#include "platform/TickClock.h"

#include <optional>

enum class Motion {
    None,    // not a motion of the legs (a head move, a setting, a query): changes nothing
    Walking, // a walk or a turn: the robot goes on until told otherwise
    Halting, // a stop, a posture, a kick or any other action: the robot ends up still
};

Motion MotionOf(const char* text);

// When the last walk or turn went out, while it is still the last motion text sent: empty once a stop, a
// posture or a kick has followed it, or before any motion. Set by every text that went out.
extern std::optional<TickTime> g_lastWalkSent;

void NoteCommandSent(const char* text);

// Sends the stop on the command channel, without a message box, when the robot was last told to walk;
// true when it went out.
bool SendFailSafeStop();
