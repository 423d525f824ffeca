// SPDX-License-Identifier: MIT
// Keys held on a real X display with the desktop's usual repeat: each repeat comes as a release and a press,
// and the robot must walk on until the key is really let go. Run on Xvfb by on_xvfb.sh; the keys are typed
// through the X server (xdotool), as a keyboard types them.
#include "drive/DriveControl.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "panels/SimpleDlg.h"
#include "panels/SoccerDlg.h"
#include "res/ResourceIds.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/TempCurrentDirectory.h"
#include "view/ViewWnd.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Longer than three repeat delays: a key let go at the first repeat would show.
constexpr int kHoldMs = 2500;

void Xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void Focus(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void Hold(int ms) {
    QTest::qWait(ms);
}

void HoldW() {
    Xdotool("keydown w");
    Hold(kHoldMs);
    Xdotool("keyup w");
}

struct PanelCase {
    const char* name;
    std::function<std::unique_ptr<CPanelDlg>()> make;
    const char* walk; // W's text in that panel
};

const PanelCase kPanels[] = {
    {"Simple", [] { return std::make_unique<CSimpleDlg>(); }, "PLAY:ACTION:WALK:0:10000"},
    {"Soccer", [] { return std::make_unique<CSoccerDlg>(); }, "PLAY:ACTION:WALK.STYLE2:0:10000"},
    {"Complex", [] { return std::make_unique<CComplexDlg>(); }, "PLAY:ACTION:WALK.STYLE2:0:10000"},
};

void PrintTo(const PanelCase& c, std::ostream* out) {
    *out << c.name;
}

class HeldKeys : public testing::TestWithParam<PanelCase> {
  protected:
    HeldKeys() { g_soccerWalkStyle = g_complexWalkStyle = kStartWalkStyle; }

    // Runs the panel, focuses the window that drives (the panel, or its view window), holds the keys, and
    // ends with the marker; returns the motions the robot got.
    std::vector<std::string> Drive(bool inView, const std::function<void()>& keys) {
        const std::unique_ptr<CPanelDlg> panel = GetParam().make();
        harness.Run(*panel, [&](CDialog& dialog) {
            QWidget* window = dialog.GetSafeHwnd();
            Focus(window);
            if (inView) {
                Xdotool("key F2");
                Hold(200);
                ASSERT_NE(panel->ViewWindow(), nullptr);
                window = panel->ViewWindow()->GetSafeHwnd();
                Focus(window);
            }
            keys();
            Hold(300);
            g_drive.Pose(DriveSource::Desktop("test"), Posture::Lie);
        });
        return MotionsUntilMarker(harness.sim);
    }

    // What one key held past its repeats and let go sends: the panel's walk once, then the stop.
    std::vector<std::string> WalkThenStop() const {
        return {GetParam().walk, "PLAY:ACTION:STOP_WALK", kMarkerText};
    }

    TempCurrentDirectory folder; // the Complex panel finds no actions file
    PanelHarness harness{{}};    // the robot's clock runs: ticks go on while the key is held
};

} // namespace

TEST_P(HeldKeys, AKeyHeldInThePanelWalksOnceAndStopsWhenLetGo) {
    EXPECT_EQ(Drive(false, HoldW), WalkThenStop());
}

TEST_P(HeldKeys, AKeyHeldInTheViewWindowWalksOnceAndStopsWhenLetGo) {
    EXPECT_EQ(Drive(true, HoldW), WalkThenStop());
}

INSTANTIATE_TEST_SUITE_P(HeldKeys, HeldKeys, testing::ValuesIn(kPanels),
                         [](const testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

// Two keys held and let go in turn: the later one is in charge while held, then the earlier one walks on.
TEST(HeldKeysTogether, TheKeyPressedLastDrivesAndLettingItGoHandsBack) {
    TempCurrentDirectory folder;
    PanelHarness harness{{}};
    CSimpleDlg panel;
    harness.Run(panel, [&](CDialog& dialog) {
        Focus(dialog.GetSafeHwnd());
        Xdotool("keydown w");
        Hold(1500);
        Xdotool("keydown d");
        Hold(1500);
        Xdotool("keyup d");
        Hold(1500);
        Xdotool("keyup w");
        Hold(300);
        g_drive.Pose(DriveSource::Desktop("test"), Posture::Lie);
    });
    EXPECT_EQ(MotionsUntilMarker(harness.sim),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:-10000",
                                        "PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK", kMarkerText}));
}
