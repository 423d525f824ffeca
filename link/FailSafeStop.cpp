// SPDX-License-Identifier: MIT
#include "link/FailSafeStop.h"

#include "link/LinkSocket.h"
#include "link/RobotCommand.h"

#include <string_view>

// Sorts command texts by their prefix and keeps the time of the last walk or turn. NoteCommandSent
// sets or empties that time, and SendFailSafeStop sends only while it is set.
std::optional<TickTime> g_lastWalkSent;

namespace {

constexpr std::string_view kActionPrefix = "PLAY:ACTION:";
constexpr std::string_view kWalkingActions[] = {"WALK:", "WALK.", "TURN:", "TURN."};
// A head move leaves the legs as they were: the robot walks on with its head turned.
constexpr std::string_view kHeadAction = "MOVE.HEAD";

} // namespace

Motion MotionOf(const char* text) {
    std::string_view command(text);
    if (!command.starts_with(kActionPrefix))
        return Motion::None;
    command.remove_prefix(kActionPrefix.size());
    for (std::string_view walking : kWalkingActions)
        if (command.starts_with(walking))
            return Motion::Walking;
    // Whatever else follows the prefix counts as halting, so a new walking action must be added to
    // kWalkingActions.
    return command.starts_with(kHeadAction) ? Motion::None : Motion::Halting;
}

void NoteCommandSent(const char* text) {
    switch (MotionOf(text)) {
    case Motion::Walking:
        g_lastWalkSent = TickClockNow();
        break;
    case Motion::Halting:
        g_lastWalkSent.reset();
        break;
    case Motion::None:
        break;
    }
}

bool SendFailSafeStop() {
    // A send that fails leaves g_lastWalkSent set, so a later call tries the stop again.
    if (!g_lastWalkSent || !g_commandLink.SendText(kStopWalkText))
        return false;
    NoteCommandSent(kStopWalkText);
    return true;
}
