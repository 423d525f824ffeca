// SPDX-License-Identifier: MIT
// Keyboard driving's key map on its own: what each sequence of presses, repeats, releases and lost focus
// asks to send.
#include "drive/DriveKeys.h"
#include "platform/WinTypes.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One event of a sequence: '+' press, '-' release, '!' focus lost, and the keyboard's repeat of a held key
// as X and Wayland deliver it: '~' a release and '*' a press, both flagged.
struct Event {
    // The test compares only '+', '*', '-' and '~'. Anything else, '!' included, reaches the
    // switch's default and counts as lost focus, so a mistyped kind would not be reported.
    char kind;
    // A letter key is its capital character, as in Windows key codes. Lost focus does not read it,
    // so those events carry 0.
    int key;
};

// What a send asks for, leaving out the key that asked.
struct Asked {
    // With these defaults Asked{} equals kNothing. The motion means something only for a Walk, yet
    // the defaulted comparison looks at both fields, so every other kind has to keep Fwd here.
    DriveSend::Kind kind = DriveSend::Kind::Nothing;
    WalkMotion motion = WalkMotion::Fwd;
    friend bool operator==(const Asked&, const Asked&) = default;
};

void PrintTo(const Asked& asked, std::ostream* out) {
    *out << static_cast<int>(asked.kind) << '/' << static_cast<int>(asked.motion);
}

// The two lists must be equally long: every event adds exactly one entry to what is compared, an
// event that asks nothing included.
struct SequenceCase {
    const char* name;
    std::vector<Event> events;
    std::vector<Asked> sends; // what each event asks, in order
};

constexpr Asked kNothing{};
constexpr Asked kStopSend{DriveSend::Kind::Stop};
constexpr Asked Walk(WalkMotion motion) {
    return {DriveSend::Kind::Walk, motion};
}

// Puts Fwd in place of the motion of a Stop or Nothing, so that whatever such a send carries there
// cannot make it differ from kStopSend or kNothing.
Asked AskedOf(const DriveSend& send) {
    return {send.kind, send.kind == DriveSend::Kind::Walk ? send.motion : WalkMotion::Fwd};
}

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row has to end with no driving key held, since the test checks that too. In the last row W,
// A, W ask Fwd, TurnLeft, Fwd; releasing W hands over to A, still held, and releasing A stops. F2
// is never released in its row, but it is no driving key and so does not count as held.
const SequenceCase kSequences[] = {
    {"PressWalksReleaseStops", {{'+', 'W'}, {'-', 'W'}}, {Walk(WalkMotion::Fwd), kStopSend}},
    {"RepeatSendsNothingMore",
     {{'+', 'D'}, {'~', 'D'}, {'*', 'D'}, {'~', 'D'}, {'*', 'D'}, {'-', 'D'}},
     {Walk(WalkMotion::TurnRight), kNothing, kNothing, kNothing, kNothing, kStopSend}},
    {"TwoKeysHeldRepeatingHandOverOnlyOnRealReleases",
     {{'+', 'W'}, {'~', 'W'}, {'*', 'W'}, {'+', 'D'}, {'~', 'D'}, {'*', 'D'}, {'-', 'D'}, {'~', 'W'}, {'*', 'W'},
      {'-', 'W'}},
     {Walk(WalkMotion::Fwd), kNothing, kNothing, Walk(WalkMotion::TurnRight), kNothing, kNothing,
      Walk(WalkMotion::Fwd), kNothing, kNothing, kStopSend}},
    {"ReleasingTheKeyInChargeWalksTheOtherOn",
     {{'+', 'W'}, {'+', 'A'}, {'-', 'A'}, {'-', 'W'}},
     {Walk(WalkMotion::Fwd), Walk(WalkMotion::TurnLeft), Walk(WalkMotion::Fwd), kStopSend}},
    {"ReleasingAKeyNotInChargeSendsNothing",
     {{'+', 'W'}, {'+', 'A'}, {'-', 'W'}, {'-', 'A'}},
     {Walk(WalkMotion::Fwd), Walk(WalkMotion::TurnLeft), kNothing, kStopSend}},
    {"ThreeKeysFallBackInTheOrderPressed",
     {{'+', 'Q'}, {'+', 'E'}, {'+', 'S'}, {'-', 'S'}, {'-', 'E'}, {'-', 'Q'}},
     {Walk(WalkMotion::ForwardLeft), Walk(WalkMotion::ForwardRight), Walk(WalkMotion::Bwd), Walk(WalkMotion::ForwardRight), Walk(WalkMotion::ForwardLeft),
      kStopSend}},
    {"XStopsAndSpendsTheKeysHeld",
     {{'+', 'W'}, {'+', 'X'}, {'*', 'X'}, {'-', 'X'}, {'*', 'W'}, {'-', 'W'}},
     {Walk(WalkMotion::Fwd), kStopSend, kNothing, kNothing, kNothing, kNothing}},
    {"FocusLostStopsOnceAndForgetsTheKeys",
     {{'+', 'Z'}, {'!', 0}, {'!', 0}, {'*', 'Z'}, {'-', 'Z'}},
     {Walk(WalkMotion::BackLeft), kStopSend, kNothing, kNothing, kNothing}},
    {"FocusLostWithNothingHeldSendsNothing", {{'!', 0}}, {kNothing}},
    {"ReleaseOfAKeyNeverPressedSendsNothing", {{'-', 'C'}, {'-', 'X'}}, {kNothing, kNothing}},
    {"OtherKeysSendNothing", {{'+', 'P'}, {'+', VK_F2}, {'-', 'P'}}, {kNothing, kNothing, kNothing}},
    {"APressAgainOfTheKeyInChargeSendsNothing",
     {{'+', 'C'}, {'+', 'C'}, {'-', 'C'}},
     {Walk(WalkMotion::BackRight), kNothing, kStopSend}},
    {"APressAgainOfAnEarlierKeyPutsItInCharge",
     {{'+', 'W'}, {'+', 'A'}, {'+', 'W'}, {'-', 'W'}, {'-', 'A'}},
     {Walk(WalkMotion::Fwd), Walk(WalkMotion::TurnLeft), Walk(WalkMotion::Fwd), Walk(WalkMotion::TurnLeft), kStopSend}},
};

class DriveKeySequences : public testing::TestWithParam<SequenceCase> {};

} // namespace

TEST_P(DriveKeySequences, AskForTheirSends) {
    // A new key map for each row, so no key held in one sequence reaches the next.
    CDriveKeys keys;
    std::vector<Asked> sends;
    const auto ask = [&sends](const DriveSend& send) { sends.push_back(AskedOf(send)); };
    for (const Event& event : GetParam().events) {
        switch (event.kind) {
        case '+':
            ask(keys.Press(event.key, false));
            break;
        case '*':
            ask(keys.Press(event.key, true));
            break;
        case '-':
            ask(keys.Release(event.key, false));
            break;
        case '~':
            ask(keys.Release(event.key, true));
            break;
        default:
            ask(keys.FocusLost());
        }
    }
    // Comparing whole lists also catches a row whose sends are too few or too many.
    EXPECT_EQ(sends, GetParam().sends);
    EXPECT_FALSE(keys.AnyHeld());
}

INSTANTIATE_TEST_SUITE_P(DriveKeys, DriveKeySequences, testing::ValuesIn(kSequences),
                         NameFrom<&SequenceCase::name>());

TEST(DriveKeys, EachWalkPadMotionHasOneKeyAndItsTip) {
    // Each row is checked in both directions. Two motions on one key would fail, because
    // DriveMotionOf gives a single motion for a key.
    const struct {
        WalkMotion motion;
        int key;
        const char* caption;
        const char* tip;
    } kMotions[] = {
        {WalkMotion::Fwd, 'W', "Fwd", "Fwd \u2014 hold W"},
        {WalkMotion::Bwd, 'S', "Bwd", "Bwd \u2014 hold S"},
        {WalkMotion::TurnLeft, 'A', "Left", "Left \u2014 hold A"},
        {WalkMotion::TurnRight, 'D', "Right", "Right \u2014 hold D"},
        {WalkMotion::ForwardLeft, 'Q', "FL", "FL \u2014 hold Q"},
        {WalkMotion::ForwardRight, 'E', "FR", "FR \u2014 hold E"},
        {WalkMotion::BackLeft, 'Z', "BL", "BL \u2014 hold Z"},
        {WalkMotion::BackRight, 'C', "BR", "BR \u2014 hold C"},
    };
    for (const auto& motion : kMotions) {
        EXPECT_EQ(DriveKeyOf(motion.motion), motion.key) << motion.caption;
        EXPECT_EQ(DriveKeyTip(motion.motion, motion.caption), motion.tip);
        EXPECT_EQ(DriveMotionOf(motion.key), motion.motion) << motion.caption;
    }
    // X is a driving key without a motion: it only stops, and its tip leaves out "hold" because
    // one press is enough.
    EXPECT_EQ(DriveMotionOf('X'), std::nullopt);
    EXPECT_EQ(StopKeyTip("Stop"), "Stop \u2014 X");
}

TEST(DriveKeys, APressWithControlOrAltIsNotDrivingButItsReleaseIs) {
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYDOWN, 'S', 0));
    // Shift and the repeat flag do not rule a press out; only Control and Alt do.
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYDOWN, 'S', kKeyShift | kKeyAutoRepeat));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'S', kKeyControl));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'X', kKeyAlt));
    // If Control hid the release, a key let go while Control is down would stay held and its walk
    // would not be stopped.
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYUP, 'S', kKeyControl));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'P', 0));
    // The key value alone is not enough: a timer message carrying 'W' is not a key message.
    EXPECT_FALSE(IsDriveKeyMessage(WM_TIMER, 'W', 0));
}
