// SPDX-License-Identifier: MIT
// The Soccer panel: its texts against the stand-in robot, and its ball crosshair and colour view against
// a scripted camera whose maps the test chooses.
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "panels/SoccerDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/ScriptedPeer.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

using namespace soccer;

namespace {

// The texts may be fewer than the clicks, since some controls send nothing. The name labels the
// case in the test's own name.
struct ClickCase {
    const char* name;
    std::vector<int> clicks;
    std::vector<std::string> texts;
};

class SoccerTexts : public testing::TestWithParam<ClickCase> {};

} // namespace

TEST_P(SoccerTexts, AreSentAsTheControlsSay) {
    PanelHarness harness;
    // The walk style is a global that outlives a panel. Without this reset, a speed chosen in one
    // case could carry into the next, and the walk pad case, which expects style 2, would depend
    // on the order of the tests.
    g_soccerWalkStyle = kStartWalkStyle;
    CSoccerDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        for (int id : GetParam().clicks)
            ClickControl(dialog, id);
    });
    // Equality covers order as well as content, so a control that should be silent would show up
    // as an extra or misplaced text.
    EXPECT_EQ(harness.Commands(GetParam().texts.size()), GetParam().texts);
    EXPECT_TRUE(harness.boxes.empty());
}

// In the speeds case eight clicks make four texts: kHyper gives style 13, kFast 3, kBandy 46 and
// kNormal 2, each seen in the walk or turn clicked next. In the last case five clicks make four
// texts, as the crosshair switch concerns the panel alone.
INSTANTIATE_TEST_SUITE_P(
    SoccerPanel, SoccerTexts,
    testing::Values(
        ClickCase{"KicksAndHeadHits",
                  {kHeadLeft, kHeadRight, kHead, kPawLeft, kPawRight},
                  {"PLAY:ACTION:CONTACT.FRONT.HEADL", "PLAY:ACTION:CONTACT.FRONT.HEADR",
                   "PLAY:ACTION:CONTACT.FRONT.HEAD", "PLAY:ACTION:KICK:10:300", "PLAY:ACTION:KICK:-10:300"}},
        ClickCase{"WalkPadInStyle2",
                  {panel::kFwd, panel::kBwd, panel::kForwardLeft, panel::kForwardRight, panel::kBackLeft,
                   panel::kBackRight, panel::kLeft, panel::kRight},
                  {"PLAY:ACTION:WALK.STYLE2:0:10000", "PLAY:ACTION:WALK.STYLE2:-180:10000",
                   "PLAY:ACTION:WALK.STYLE2:45:10000", "PLAY:ACTION:WALK.STYLE2:-45:10000",
                   "PLAY:ACTION:WALK.STYLE2:135:10000", "PLAY:ACTION:WALK.STYLE2:-135:10000",
                   "PLAY:ACTION:TURN.STYLE2:10000", "PLAY:ACTION:TURN.STYLE2:-10000"}},
        // A speed sends nothing of its own; the next walk or turn carries it.
        ClickCase{"SpeedsShowInTheNextWalk",
                  {kHyper, panel::kFwd, kFast, panel::kLeft, kBandy, panel::kRight, kNormal, panel::kBwd},
                  {"PLAY:ACTION:WALK.STYLE13:0:10000", "PLAY:ACTION:TURN.STYLE3:10000",
                   "PLAY:ACTION:TURN.STYLE46:-10000", "PLAY:ACTION:WALK.STYLE2:-180:10000"}},
        ClickCase{"PosturesAndTheCrossHairSwitch",
                  {panel::kStop, panel::kStand, panel::kSit, panel::kLie, kCrossHair},
                  {"PLAY:ACTION:STOP_WALK", "PLAY:ACTION:STAND", "PLAY:ACTION:SIT", "PLAY:ACTION:LIE"}}),
    NameFrom<&ClickCase::name>());

namespace {

struct StatusCase {
    std::vector<std::string> simArgs;
    const char* line;
};

class SoccerStatus : public testing::TestWithParam<StatusCase> {};

} // namespace

// The placeholder must survive ten ticks and the whole line appear on the eleventh, with all three
// values filled in together.
TEST_P(SoccerStatus, ShowsBatteryDistanceAndBallOnTheEleventhTick) {
    PanelHarness harness(GetParam().simArgs);
    CSoccerDlg panel;
    std::string afterTen;
    std::string afterEleven;
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 10);
        afterTen = dialog.GetDlgItemText(panel::kStatus);
        RunTicks(dialog, 1);
        afterEleven = dialog.GetDlgItemText(panel::kStatus);
    });
    EXPECT_EQ(afterTen, "<< status >>");
    EXPECT_EQ(afterEleven, GetParam().line);
}

// Any nonzero Pink_Ball shows PINK, as the case with 2 checks; zero leaves the line ending in a
// space. Unlike the Simple panel, this one shows a battery of -1 as it is.
INSTANTIATE_TEST_SUITE_P(
    SoccerPanel, SoccerStatus,
    testing::Values(
        StatusCase{{"--still", "--var", "Batt_Rest=80", "--var", "Distance=350", "--var", "Pink_Ball=0"},
                   "Power = 80% Distance = 350mm "},
        StatusCase{{"--still", "--var", "Batt_Rest=80", "--var", "Distance=-12", "--var", "Pink_Ball=2"},
                   "Power = 80% Distance = -12mm PINK"},
        StatusCase{{"--still", "--var", "Batt_Rest=-1", "--var", "Distance=0", "--var", "Pink_Ball=0"},
                   "Power = -1% Distance = 0mm "}));

TEST(SoccerPanel, ARobotThatStopsAnsweringShowsMinusOnesAndPink) {
    PanelHarness harness;
    CSoccerDlg panel;
    std::string line;
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 10);
        // Closed after the tenth tick so that the eleventh, the first to ask for values, finds no
        // link. Every value then reads -1, and as that is not zero the ball counts as seen.
        g_commandLink.Close();
        RunTicks(dialog, 1);
        line = dialog.GetDlgItemText(panel::kStatus);
    });
    EXPECT_EQ(line, "Power = -1% Distance = -1mm PINK");
}

namespace {

// In the order the picture buffers store them: blue, green, red. That is red 255, green 81, blue
// 146.
constexpr std::array<std::uint8_t, 3> kPinkBytes = {0x92, 0x51, 0xFF};

// A camera whose every frame decodes to plain green and whose maps the test scripts.
class ScriptedCamera : public testing::Test {
  protected:
    // The harness is already built when this body runs. The telemetry link is dropped and joined
    // to the scripted camera instead, while the command link is left as the harness made it.
    ScriptedCamera() : camera(kTelemetryPort) {
        g_telemetryLink.Close();
        EXPECT_TRUE(g_telemetryLink.Connect(camera.Address(), kTelemetryPort));
    }

    // Queues the two answers one tick asks for, frame first and then map. Call it before the tick
    // runs, once per tick. With frameOk false the frame's place is taken by an answer announcing 5
    // bytes and carrying none, and the map is still served.
    void ServeTick(const std::array<std::uint8_t, kColorMapSize>& map, bool frameOk = true) {
        std::vector<std::uint8_t> frame(kCameraFrameSize, 0);
        const std::uint8_t magic[] = {0x10, 0x00, 0x01, 0x05};
        std::copy(std::begin(magic), std::end(magic), frame.begin());
        camera.Expect(1).ReplyFramed(frameOk ? kCameraFrameSize : 5,
                                     frameOk ? frame : std::vector<std::uint8_t>{});
        camera.Expect(1).ReplyFramed(kColorMapSize, std::vector<std::uint8_t>(map.begin(), map.end()));
    }

    // Counts the photo's pixels in the crosshair colour along a picture row and a column.
    static int PinkInRow(const CSoccerDlg& panel, int row) {
        int count = 0;
        for (int x = 0; x < 176; ++x)
            count += IsPink(panel, x, row);
        return count;
    }
    static int PinkInColumn(const CSoccerDlg& panel, int column) {
        int count = 0;
        for (int y = 0; y < 144; ++y)
            count += IsPink(panel, column, y);
        return count;
    }
    // The photo is stored bottom row first, 176 * 3 = 528 bytes to a row, so y is flipped. Pixel
    // (64, 20) starts at 123 * 528 + 192 = 65136. Valid x is 0 to 175 and y is 0 to 143.
    static bool IsPink(const CSoccerDlg& panel, int x, int y) {
        const std::uint8_t* pixel =
            &(*panel.m_photoView.m_buffer)[static_cast<std::size_t>((143 - y) * 528 + x * 3)];
        return std::equal(kPinkBytes.begin(), kPinkBytes.end(), pixel);
    }

    PanelHarness harness;
    ScriptedPeer camera;
    CSoccerDlg panel;
};

// n pink map pixels along row 10 from column 20, so their centroid is (20 + (n - 1) / 2, 10).
std::array<std::uint8_t, kColorMapSize> PinkRun(int n) {
    // 0x02 is the bit of channel 1, the ball's. The run starts at index 10 * 88 + 20 = 900 and
    // stays on its row for n up to 68; a longer one would wrap onto row 11 and shift the centroid.
    std::array<std::uint8_t, kColorMapSize> map{};
    for (int i = 0; i < n; ++i)
        map[static_cast<std::size_t>(10 * 88 + 20 + i)] = 0x02;
    return map;
}

} // namespace

TEST_F(ScriptedCamera, TwentySixBallPixelsDrawTheCrosshairThroughTheirDoubledCentroid) {
    ServeTick(PinkRun(26));
    harness.Run(panel, [](CDialog& dialog) { RunTicks(dialog, 1); });
    // Columns 20 to 45 average 32.5, which is cut to 32 and then doubled, because the photo has
    // twice the map's width and height. That gives column 64, and map row 10 gives photo row 20.
    const int column = 2 * (20 + 25 / 2);
    EXPECT_EQ(PinkInRow(panel, 20), 176);
    EXPECT_EQ(PinkInColumn(panel, column), 144);
    // The single pink pixel is where the horizontal line crosses this column, so the vertical line
    // is one pixel wide.
    EXPECT_EQ(PinkInColumn(panel, column + 1), 1);
}

// One pixel fewer than the test above, which pins the limit: a ball needs more than 25. Row 20 is
// where the horizontal line would be.
TEST_F(ScriptedCamera, TwentyFiveAreNotABall) {
    ServeTick(PinkRun(25));
    harness.Run(panel, [](CDialog& dialog) { RunTicks(dialog, 1); });
    EXPECT_EQ(PinkInRow(panel, 20), 0);
}

// Forty pixels are well over the limit, so the switch alone explains the missing crosshair. The
// box starts ticked, and one click before the tick clears both it and the panel's own flag.
TEST_F(ScriptedCamera, TheCheckBoxSwitchesTheCrosshairOff) {
    ServeTick(PinkRun(40));
    bool checked = true;
    harness.Run(panel, [&](CDialog& dialog) {
        ClickControl(dialog, kCrossHair);
        checked = dialog.IsDlgButtonChecked(kCrossHair) == BST_CHECKED;
        RunTicks(dialog, 1);
    });
    EXPECT_FALSE(checked);
    EXPECT_FALSE(panel.m_crossHair);
    EXPECT_EQ(PinkInRow(panel, 20), 0);
    // The colour view is painted all the same: map row 10 is memory row 61.
    const std::uint8_t* pixel = &(*panel.m_colorView.m_buffer)[61 * 264 + 20 * 3];
    EXPECT_TRUE(std::equal(kPinkBytes.begin(), kPinkBytes.end(), pixel));
}

// The map's first three pixels take one case each. When a pixel has both the red and the pink bit,
// pink wins; bits 2 to 7 leave the grey background as it is.
TEST_F(ScriptedCamera, RedAndPinkArePaintedWithPinkOnTopAndOtherChannelsLeftGrey) {
    std::array<std::uint8_t, kColorMapSize> map{};
    map[0] = 0x01; // red
    map[1] = 0x03; // red and pink
    map[2] = 0xFC; // channels 2 to 7 only
    ServeTick(map);
    harness.Run(panel, [](CDialog& dialog) { RunTicks(dialog, 1); });
    const auto& picture = *panel.m_colorView.m_buffer;
    // The colour view is also stored bottom row first, so the top row of 72 is memory row 71, at
    // 88 * 3 = 264 bytes a row.
    const std::size_t top = 71 * 264;
    EXPECT_EQ((std::array<std::uint8_t, 3>{picture[top], picture[top + 1], picture[top + 2]}),
              (std::array<std::uint8_t, 3>{0x00, 0x00, 0xFF}));
    EXPECT_EQ((std::array<std::uint8_t, 3>{picture[top + 3], picture[top + 4], picture[top + 5]}),
              kPinkBytes);
    EXPECT_EQ((std::array<std::uint8_t, 3>{picture[top + 6], picture[top + 7], picture[top + 8]}),
              (std::array<std::uint8_t, 3>{0xC0, 0xC0, 0xC0}));
}

// The map alone would be enough for a crosshair, so its absence here comes from the failed frame.
TEST_F(ScriptedCamera, NoCrosshairOnATickWithoutAPicture) {
    ServeTick(PinkRun(40), false);
    harness.Run(panel, [](CDialog& dialog) { RunTicks(dialog, 1); });
    EXPECT_FALSE(panel.m_photoView.m_valid);
    EXPECT_EQ(PinkInRow(panel, 20), 0);
}

// The first tick paints 40 pixels pink, so a view that was cleared or partly repainted by the
// second would differ from the copy.
TEST_F(ScriptedCamera, AFailedMapLeavesTheColourViewAsItWas) {
    ServeTick(PinkRun(40));
    camera.Expect(1).ReplyFramed(kCameraFrameSize, std::vector<std::uint8_t>(kCameraFrameSize, 0));
    // One byte short of a full map, so the size check must reject it.
    camera.Expect(1).ReplyFramed(kColorMapSize - 1);
    ColorBuffer afterFirst{};
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 1);
        // Copied by value between the two ticks; a pointer or reference would follow the buffer
        // and the comparison would prove nothing.
        afterFirst = *panel.m_colorView.m_buffer;
        RunTicks(dialog, 1);
    });
    EXPECT_EQ(*panel.m_colorView.m_buffer, afterFirst);
}
