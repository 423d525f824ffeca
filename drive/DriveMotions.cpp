// SPDX-License-Identifier: MIT
#include "drive/DriveMotions.h"

#include "platform/FixedText.h"

#include <cstddef>
#include <cstring>

namespace {

// Builds the command text for each walk, turn, posture, kick and head move, and classifies texts
// by their effect on the legs. The tables are indexed directly by enum value with no range check,
// so their rows must stay in the enumerators' order. MotionOf works the other way, from a text's
// prefix, and CDriveControl uses its answer to track whether the robot is walking.
struct WalkPadText {
    std::string_view name;
    bool turn;
    int amount;            // a walk's direction in degrees (positive to the left), or the turn's value
    const char* plainText; // the Simple panel's, which has no walk style
};

// In WalkMotion's order.
constexpr WalkPadText kWalkPad[kWalkMotionCount] = {
    {"Fwd", false, 0, "PLAY:ACTION:WALK:0:10000"},
    {"Bwd", false, -180, "PLAY:ACTION:WALK:-180:10000"},
    {"FL", false, 45, "PLAY:ACTION:WALK:45:10000"},
    {"FR", false, -45, "PLAY:ACTION:WALK:-45:10000"},
    {"BL", false, 135, "PLAY:ACTION:WALK:135:10000"},
    {"BR", false, -135, "PLAY:ACTION:WALK:-135:10000"},
    {"Left", true, kWalkValue, "PLAY:ACTION:TURN:10000"},
    {"Right", true, -kWalkValue, "PLAY:ACTION:TURN:-10000"},
};
// Takes style, direction and value: style 2 with ForwardLeft gives
// PLAY:ACTION:WALK.STYLE2:45:10000.
constexpr const char* kStyledWalkFormat = "PLAY:ACTION:WALK.STYLE%d:%d:%d";
constexpr const char* kStyledTurnFormat = "PLAY:ACTION:TURN.STYLE%d:%d";

struct NamedText {
    std::string_view name;
    const char* text;
};

constexpr NamedText kPostureTexts[kPostureCount] = {
    {"Stand", "PLAY:ACTION:STAND"},
    {"Sit", "PLAY:ACTION:SIT"},
    {"Lie", "PLAY:ACTION:LIE"},
};

constexpr NamedText kKickTexts[kKickCount] = {
    {"Head L", "PLAY:ACTION:CONTACT.FRONT.HEADL"}, {"Head R", "PLAY:ACTION:CONTACT.FRONT.HEADR"},
    {"Head", "PLAY:ACTION:CONTACT.FRONT.HEAD"},    {"Paw L", "PLAY:ACTION:KICK:10:300"},
    {"Paw R", "PLAY:ACTION:KICK:-10:300"},
};

struct HeadPose {
    std::string_view name;
    int sideways;
    int tilt;
};

// Left is positive, as in the walk directions, so UpLeft gives PLAY:ACTION:MOVE.HEAD.FAST:60:45.
constexpr int kHeadLeft = 60;
constexpr int kHeadRight = -60;
constexpr int kHeadUp = 45;
constexpr int kHeadDown = -45;
constexpr const char* kHeadMoveFormat = "PLAY:ACTION:MOVE.HEAD.FAST:%d:%d";

constexpr HeadPose kHeadPoses[kHeadMoveCount] = {
    {"Look UL", kHeadLeft, kHeadUp},   {"Look U", 0, kHeadUp},    {"Look UR", kHeadRight, kHeadUp},
    {"Look L", kHeadLeft, 0},          {"Look C", 0, 0},          {"Look R", kHeadRight, 0},
    {"Look DL", kHeadLeft, kHeadDown}, {"Look D", 0, kHeadDown}, {"Look DR", kHeadRight, kHeadDown},
};

template <class Enum> std::size_t IndexOf(Enum value) {
    return static_cast<std::size_t>(value);
}

constexpr std::string_view kActionPrefix = "PLAY:ACTION:";
// The colon matches plain texts and the dot styled ones. Both also end the action's name, so a
// longer word that merely begins with WALK or TURN does not match.
constexpr std::string_view kWalkingActions[] = {"WALK:", "WALK.", "TURN:", "TURN."};
// A head move leaves the legs as they were: the robot walks on with its head turned.
constexpr std::string_view kHeadAction = "MOVE.HEAD";

} // namespace

std::string_view WalkMotionName(WalkMotion motion) {
    return kWalkPad[IndexOf(motion)].name;
}

std::string_view PostureName(Posture posture) {
    return kPostureTexts[IndexOf(posture)].name;
}

std::string_view KickName(Kick kick) {
    return kKickTexts[IndexOf(kick)].name;
}

std::string_view HeadMoveName(HeadMove move) {
    return kHeadPoses[IndexOf(move)].name;
}

MotionText WalkText(WalkMotion motion, std::optional<int> walkStyle) {
    const WalkPadText& pad = kWalkPad[IndexOf(motion)];
    // Zero-filled, so the strncpy below, which stops one short of the array's size, always leaves
    // a terminating zero.
    MotionText text{};
    // Only a missing style selects the plain text; a style of 0 would still use the styled format.
    if (!walkStyle)
        std::strncpy(text.data(), pad.plainText, text.size() - 1);
    else if (pad.turn)
        FormatText(text, kStyledTurnFormat, *walkStyle, pad.amount);
    else
        FormatText(text, kStyledWalkFormat, *walkStyle, pad.amount, kWalkValue);
    return text;
}

// Points to a string literal, which lasts for the whole run, whereas the text from WalkText or
// HeadMoveText lives only as long as the returned array.
const char* PostureText(Posture posture) {
    return kPostureTexts[IndexOf(posture)].text;
}

const char* KickText(Kick kick) {
    return kKickTexts[IndexOf(kick)].text;
}

MotionText HeadMoveText(HeadMove move) {
    const HeadPose& pose = kHeadPoses[IndexOf(move)];
    MotionText text{};
    FormatText(text, kHeadMoveFormat, pose.sideways, pose.tilt);
    return text;
}

Motion MotionOf(std::string_view text) {
    // The match is exact and case-sensitive, and an empty text ends here too.
    if (!text.starts_with(kActionPrefix))
        return Motion::None;
    text.remove_prefix(kActionPrefix.size());
    for (std::string_view walking : kWalkingActions)
        if (text.starts_with(walking))
            return Motion::Walking;
    // Whatever action is left counts as halting, even one the tables do not list.
    // PLAY:ACTION:STOP_WALK is cut to STOP_WALK, which starts with no walking action, so it halts;
    // MOVE.HEAD.FAST:60:45 gives None and leaves a walk running.
    return text.starts_with(kHeadAction) ? Motion::None : Motion::Halting;
}
