// SPDX-License-Identifier: MIT
// The Simple panel against the stand-in robot: what each control sends, what a tick shows, and how the
// panel lives through Escape, close requests and failed commands.
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "panels/SimpleDlg.h"
#include "platform/Resources.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/PanelHarness.h"

#include <QApplication>
#include <QTest>

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

using namespace panel;

namespace {

struct ButtonText {
    int id;
    const char* text;
};

// Angles are positive to the left and count from straight ahead, so back left is 135 and back
// right -135. The order here is both the order of the clicks and the order in which the texts must
// arrive.
constexpr ButtonText kButtons[] = {
    {kFwd, "PLAY:ACTION:WALK:0:10000"},
    {kBwd, "PLAY:ACTION:WALK:-180:10000"},
    {kForwardLeft, "PLAY:ACTION:WALK:45:10000"},
    {kForwardRight, "PLAY:ACTION:WALK:-45:10000"},
    {kBackLeft, "PLAY:ACTION:WALK:135:10000"},
    {kBackRight, "PLAY:ACTION:WALK:-135:10000"},
    {kLeft, "PLAY:ACTION:TURN:10000"},
    {kRight, "PLAY:ACTION:TURN:-10000"},
    {kStop, "PLAY:ACTION:STOP_WALK"},
    {kStand, "PLAY:ACTION:STAND"},
    {kSit, "PLAY:ACTION:SIT"},
    {kLie, "PLAY:ACTION:LIE"},
};

// The panel is declared after the harness, so it is built later and destroyed first, while the
// harness still exists.
class SimplePanel : public testing::Test {
  protected:
    // The fixed battery value gives the status line a known answer, 87, that does not drain while
    // a test runs.
    explicit SimplePanel(std::vector<std::string> simArgs = {"--still", "--var", "Batt_Rest=87"})
        : harness(std::move(simArgs)) {}

    PanelHarness harness;
    CSimpleDlg panel;
};

} // namespace

TEST_F(SimplePanel, EachButtonSendsItsText) {
    // Filled during the clicks, so its size is right only once Run has returned; the comparison
    // must stay after it.
    std::vector<std::string> expected;
    harness.Run(panel, [&](CDialog& dialog) {
        for (const ButtonText& button : kButtons) {
            ClickControl(dialog, button.id);
            expected.push_back(button.text);
        }
    });
    EXPECT_EQ(harness.Commands(expected.size()), expected);
    EXPECT_TRUE(harness.boxes.empty());
}

// IDOK is 1, the result the modal loop must hand back. Leaving must not send a stop or any other
// text.
TEST_F(SimplePanel, ExitEndsTheModalLoopWithOne) {
    EXPECT_EQ(harness.Run(panel, [](CDialog& dialog) { ClickControl(dialog, kExit); }), IDOK);
    EXPECT_TRUE(harness.Commands().empty());
}

// Visibility is read inside the callback, while the modal loop is still running. A Qt dialog would
// by default close on either request, so the panel has to refuse both.
TEST_F(SimplePanel, EscapeAndCloseRequestsLeaveThePanelOpenAndSendNothing) {
    bool openAfterEscape = false;
    bool openAfterClose = false;
    harness.Run(panel, [&](CDialog& dialog) {
        QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Escape);
        openAfterEscape = dialog.GetSafeHwnd()->isVisible();
        dialog.GetSafeHwnd()->close();
        openAfterClose = dialog.GetSafeHwnd()->isVisible();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(harness.Commands().empty());
}

// Stop is the default button, so Return must send the same text as a click on it.
TEST_F(SimplePanel, EnterPressesStop) {
    harness.Run(panel, [](CDialog& dialog) { QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Return); });
    EXPECT_EQ(harness.Commands(1), std::vector<std::string>{"PLAY:ACTION:STOP_WALK"});
}

// Ticks run one at a time so that the text after each can be kept. The first ten must leave the
// placeholder alone, which rules out an early or partial update.
TEST_F(SimplePanel, StatusShowsTheBatteryFirstOnTheEleventhTick) {
    std::vector<std::string> statuses;
    harness.Run(panel, [&](CDialog& dialog) {
        for (int tick = 1; tick <= 11; ++tick) {
            RunTicks(dialog, 1);
            statuses.push_back(dialog.GetDlgItemText(kStatus));
        }
    });
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 10),
              std::vector<std::string>(10, "<< status >>"));
    EXPECT_EQ(statuses.back(), "Power = 87%");
}

// Queries fall on ticks 11 and 22, so 21 ticks make one and the next tick makes the second. The
// counts start at -1 so that a callback that did not run cannot pass.
TEST_F(SimplePanel, StatusIsAskedForEveryEleventhTick) {
    int queriesAfter21 = -1;
    int queriesAfter22 = -1;
    auto batteryQueries = [this] {
        int count = 0;
        // The comparison adds 1 for a battery query and 0 for any other text.
        for (const std::string& line : harness.sim.Commands())
            count += line == "PRINT:%d:Batt_Rest";
        return count;
    };
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 21);
        queriesAfter21 = batteryQueries();
        RunTicks(dialog, 1);
        queriesAfter22 = batteryQueries();
    });
    EXPECT_EQ(queriesAfter21, 1);
    EXPECT_EQ(queriesAfter22, 2);
}

// Two presses must give exactly two boxes. The two ticks that follow stay short of the eleventh,
// so no battery query comes into play, and they must add no box of their own.
TEST_F(SimplePanel, AFailedCommandIsReportedOncePerPressAndThePanelGoesOn) {
    bool stillOpen = false;
    harness.Run(panel, [&](CDialog& dialog) {
        g_commandLink.Close();
        ClickControl(dialog, kSit);
        ClickControl(dialog, kSit);
        RunTicks(dialog, 2);
        stillOpen = dialog.GetSafeHwnd()->isVisible();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(harness.boxes,
              std::vector<std::string>(2, "Failed to send command to AIBO\nAIBO may be disconnected"));
}

namespace {

struct BatteryCase {
    const char* variable;
    const char* shown;
};

// Separate from SimplePanel because the robot's arguments come from the parameter, so the test
// body has to build its own harness.
class SimplePanelBattery : public testing::TestWithParam<BatteryCase> {};

} // namespace

// Zero and -5 are ordinary readings and are shown, but -1 leaves the placeholder standing. Eleven
// ticks are run because the battery is first asked for on the eleventh.
TEST_P(SimplePanelBattery, IsShownWithItsSignButNeverAsMinusOne) {
    PanelHarness harness({"--still", "--var", GetParam().variable});
    CSimpleDlg panel;
    std::string status;
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 11);
        status = dialog.GetDlgItemText(kStatus);
    });
    EXPECT_EQ(status, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(SimplePanel, SimplePanelBattery,
                         testing::Values(BatteryCase{"Batt_Rest=0", "Power = 0%"},
                                         BatteryCase{"Batt_Rest=-5", "Power = -5%"},
                                         BatteryCase{"Batt_Rest=-1", "<< status >>"}),
                         NameFrom<&BatteryCase::variable>());

// Both values are taken while the dialog is up. The handle comparison relies on LoadIcon giving
// the same handle each time it is asked for the same icon.
TEST_F(SimplePanel, CarriesTheApplicationIcon) {
    bool hasIcon = false;
    LRESULT dragIcon = 0;
    harness.Run(panel, [&](CDialog& dialog) {
        hasIcon = !dialog.GetSafeHwnd()->windowIcon().isNull();
        dragIcon = dialog.SendMessage(WM_QUERYDRAGICON);
    });
    EXPECT_TRUE(hasIcon);
    EXPECT_EQ(dragIcon, reinterpret_cast<LRESULT>(LoadIcon(IDR_MAINFRAME)));
}
