// SPDX-License-Identifier: MIT
// Keyboard driving's key map on its own: what each sequence of presses, repeats, releases and lost focus
// asks to send.
#include "platform/WinTypes.h"
#include "res/ResourceIds.h"
#include "view/DriveKeys.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace panel;

namespace {

// One event of a sequence: '+' press, '*' the keyboard's repeat, '-' release, '!' focus lost.
struct Event {
    char kind;
    int key;
};

struct SequenceCase {
    const char* name;
    std::vector<Event> events;
    std::vector<DriveSend> sends; // what each event asks, in order
};

constexpr DriveSend kNothing{};
constexpr DriveSend kStopSend{DriveSend::Kind::Stop};
constexpr DriveSend Walk(int button) {
    return {DriveSend::Kind::Walk, button};
}

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

const SequenceCase kSequences[] = {
    {"PressWalksReleaseStops", {{'+', 'W'}, {'-', 'W'}}, {Walk(kFwd), kStopSend}},
    {"RepeatSendsNothingMore",
     {{'+', 'D'}, {'*', 'D'}, {'*', 'D'}, {'-', 'D'}},
     {Walk(kRight), kNothing, kNothing, kStopSend}},
    {"ReleasingTheKeyInChargeWalksTheOtherOn",
     {{'+', 'W'}, {'+', 'A'}, {'-', 'A'}, {'-', 'W'}},
     {Walk(kFwd), Walk(kLeft), Walk(kFwd), kStopSend}},
    {"ReleasingAKeyNotInChargeSendsNothing",
     {{'+', 'W'}, {'+', 'A'}, {'-', 'W'}, {'-', 'A'}},
     {Walk(kFwd), Walk(kLeft), kNothing, kStopSend}},
    {"ThreeKeysFallBackInTheOrderPressed",
     {{'+', 'Q'}, {'+', 'E'}, {'+', 'S'}, {'-', 'S'}, {'-', 'E'}, {'-', 'Q'}},
     {Walk(kForwardLeft), Walk(kForwardRight), Walk(kBwd), Walk(kForwardRight), Walk(kForwardLeft),
      kStopSend}},
    {"XStopsAndSpendsTheKeysHeld",
     {{'+', 'W'}, {'+', 'X'}, {'*', 'X'}, {'-', 'X'}, {'*', 'W'}, {'-', 'W'}},
     {Walk(kFwd), kStopSend, kNothing, kNothing, kNothing, kNothing}},
    {"FocusLostStopsOnceAndForgetsTheKeys",
     {{'+', 'Z'}, {'!', 0}, {'!', 0}, {'*', 'Z'}, {'-', 'Z'}},
     {Walk(kBackLeft), kStopSend, kNothing, kNothing, kNothing}},
    {"FocusLostWithNothingHeldSendsNothing", {{'!', 0}}, {kNothing}},
    {"ReleaseOfAKeyNeverPressedSendsNothing", {{'-', 'C'}, {'-', 'X'}}, {kNothing, kNothing}},
    {"OtherKeysSendNothing", {{'+', 'P'}, {'+', VK_F2}, {'-', 'P'}}, {kNothing, kNothing, kNothing}},
    {"APressAgainOfTheKeyInChargeSendsNothing",
     {{'+', 'C'}, {'+', 'C'}, {'-', 'C'}},
     {Walk(kBackRight), kNothing, kStopSend}},
    {"APressAgainOfAnEarlierKeyPutsItInCharge",
     {{'+', 'W'}, {'+', 'A'}, {'+', 'W'}, {'-', 'W'}, {'-', 'A'}},
     {Walk(kFwd), Walk(kLeft), Walk(kFwd), Walk(kLeft), kStopSend}},
};

class DriveKeySequences : public testing::TestWithParam<SequenceCase> {};

} // namespace

TEST_P(DriveKeySequences, AskForTheirSends) {
    CDriveKeys keys;
    std::vector<DriveSend> sends;
    for (const Event& event : GetParam().events) {
        switch (event.kind) {
        case '+':
            sends.push_back(keys.Press(event.key, false));
            break;
        case '*':
            sends.push_back(keys.Press(event.key, true));
            break;
        case '-':
            sends.push_back(keys.Release(event.key));
            break;
        default:
            sends.push_back(keys.FocusLost());
        }
    }
    EXPECT_EQ(sends, GetParam().sends);
    EXPECT_FALSE(keys.AnyHeld());
}

INSTANTIATE_TEST_SUITE_P(DriveKeys, DriveKeySequences, testing::ValuesIn(kSequences),
                         NameFrom<&SequenceCase::name>());

TEST(DriveKeys, EachWalkPadButtonHasOneKeyAndItsTip) {
    const struct {
        int button;
        int key;
        const char* caption;
        const char* tip;
    } kButtons[] = {
        {kFwd, 'W', "Fwd", "Fwd \u2014 hold W"},       {kBwd, 'S', "Bwd", "Bwd \u2014 hold S"},
        {kLeft, 'A', "Left", "Left \u2014 hold A"},    {kRight, 'D', "Right", "Right \u2014 hold D"},
        {kForwardLeft, 'Q', "FL", "FL \u2014 hold Q"}, {kForwardRight, 'E', "FR", "FR \u2014 hold E"},
        {kBackLeft, 'Z', "BL", "BL \u2014 hold Z"},    {kBackRight, 'C', "BR", "BR \u2014 hold C"},
        {kStop, 'X', "Stop", "Stop \u2014 X"},
    };
    for (const auto& button : kButtons) {
        EXPECT_EQ(DriveKeyOf(button.button), button.key) << button.caption;
        EXPECT_EQ(DriveKeyTip(button.button, button.caption), button.tip);
        if (button.button != kStop) {
            EXPECT_EQ(DriveButtonOf(button.key), button.button) << button.caption;
        }
    }
    EXPECT_EQ(DriveButtonOf('X'), 0);
    EXPECT_EQ(DriveKeyTip(kSit, "Sit"), "");
}

TEST(DriveKeys, APressWithControlOrAltIsNotDrivingButItsReleaseIs) {
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYDOWN, 'S', 0));
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYDOWN, 'S', kKeyShift | kKeyAutoRepeat));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'S', kKeyControl));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'X', kKeyAlt));
    EXPECT_TRUE(IsDriveKeyMessage(WM_KEYUP, 'S', kKeyControl));
    EXPECT_FALSE(IsDriveKeyMessage(WM_KEYDOWN, 'P', 0));
    EXPECT_FALSE(IsDriveKeyMessage(WM_TIMER, 'W', 0));
}
