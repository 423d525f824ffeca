// SPDX-License-Identifier: MIT
// The Complex panel against the stand-in robot: its set-up on opening and when that fails, the text of every
// control, the walk styles, performing sequences from the actions file, and what a tick shows.
#include "app/RemoteApp.h"
#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "panels/ActionsFile.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/ComplexSetUpTexts.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/PickAnswer.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/TestSettings.h"
#include "tests/support/WaveOutManual.h"

#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace complex;
using panel::kStatus;

namespace {

// Holds the four texts a tick can write, read together so that one EXPECT_EQ covers them. The
// defaulted comparison goes member by member, so a new field joins the check by itself, but
// PrintTo and FieldsOf must be extended by hand.
struct Fields {
    std::string wait, status, distance, pink;
    friend bool operator==(const Fields&, const Fields&) = default;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// Fields. The bars keep empty texts visible in a failure message.
void PrintTo(const Fields& fields, std::ostream* out) {
    *out << '{' << fields.wait << " | " << fields.status << " | " << fields.distance << " | " << fields.pink
         << '}';
}

Fields FieldsOf(const CDialog& dialog) {
    return {dialog.GetDlgItemText(kWait), dialog.GetDlgItemText(kStatus), dialog.GetDlgItemText(kDistance),
            dialog.GetDlgItemText(kPink)};
}

// What the controls hold until a tick has written them. kFailedReadCases copies this constant
// while globals are being initialised, so it must stay defined above that table.
const Fields kPlaceholders = {"Wait?", "<< status >>", "<distance>", "Pink?"};

class ComplexPanel : public testing::Test {
  protected:
    // The walk style is a global that outlives the panel: the test that goes through the styles
    // leaves it at 44. Without this reset, a later test in the same process would start there and
    // expect the wrong WALK.STYLE text.
    explicit ComplexPanel(std::vector<std::string> simArgs = {"--still"}) : harness(std::move(simArgs)) {
        g_complexWalkStyle = kStartWalkStyle;
    }

    // What the robot received after the telemetry array's set-up, waiting (bounded) for count texts.
    std::vector<std::string> SentAfterSetUp(std::size_t count) const {
        // The wait covers the set-up texts as well as the count asked for, because both come back
        // in one list with the set-up in front.
        const std::vector<std::string> sent = harness.Commands(kComplexSetUpTexts.size() + count);
        // If the wait ends with fewer texts than the set-up has, the clamp keeps the iterator
        // within the list. The comparison below then fails on the short list and the returned
        // remainder is empty.
        const auto setUpEnd =
            sent.begin() + static_cast<std::ptrdiff_t>(std::min(sent.size(), kComplexSetUpTexts.size()));
        // A non-fatal check, so the caller still gets the texts that follow and can report on them
        // too.
        EXPECT_EQ(std::vector<std::string>(sent.begin(), setUpEnd), kComplexSetUpTexts);
        return {setUpEnd, sent.end()};
    }

    // Members are built in this order and destroyed in reverse, so the folder is there before the
    // harness and the panel, and goes after both. A test writes its actions file here before it
    // calls Run, because the list is filled when the panel opens.
    TempCurrentDirectory folder;
    PanelHarness harness;
    CComplexDlg panel;
};

} // namespace

TEST_F(ComplexPanel, OpeningAsksForTheModelSetsUpTheTelemetryArrayAndSendsNothingElse) {
    std::string style;
    // The starting values are ones the checks below reject, so a callback that didn't run can't
    // pass as a correct panel.
    int performItems = -1;
    bool repeatEnabled = true;
    Fields fields;
    EXPECT_EQ(harness.Run(panel,
                          [&](CDialog& dialog) {
                              // The controls are read inside the callback, while the dialog's
                              // window is there. No tick is run, so the fields must still show
                              // their placeholders.
                              const CComboBox styles = dialog.GetComboBox(kStyleList);
                              style = styles.GetLBText(styles.GetCurSel());
                              performItems = dialog.GetComboBox(kPerformList).GetCount();
                              repeatEnabled = dialog.GetDlgItem(kRepeat)->IsWindowEnabled();
                              fields = FieldsOf(dialog);
                          }),
              IDOK);
    // Called for its wait alone; the result is dropped. Without it the simulator's log could be
    // read before the last set-up text had arrived.
    harness.Commands(kComplexSetUpTexts.size());
    std::vector<std::string> expected = {"PRINT:%d:KV_Version", "PRINT:%d:AiboType"};
    expected.insert(expected.end(), kComplexSetUpTexts.begin(), kComplexSetUpTexts.end());
    // The whole log is compared, the two opening queries included, so an additional text anywhere
    // in it fails the test.
    EXPECT_EQ(harness.sim.Commands(), expected);
    EXPECT_EQ(style, "Style 02: Normal (8)");
    EXPECT_EQ(performItems, 0);
    EXPECT_FALSE(repeatEnabled);
    EXPECT_EQ(fields, kPlaceholders);
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(ComplexPanel, AFailedSetUpClosesThePanelWithItsMessageBeforeItShowsOrTicks) {
    // With the command connection closed, the set-up's sends can't succeed. The telemetry
    // connection is a separate one and stays usable for the frame request at the end.
    g_commandLink.Close();
    bool loopRan = false;
    // The callback stands for the panel's running loop. It must not be reached, and the panel must
    // end with IDCANCEL instead of the IDOK of a normal run.
    EXPECT_EQ(harness.Run(panel, [&](CDialog&) { loopRan = true; }), IDCANCEL);
    EXPECT_FALSE(loopRan);
    EXPECT_EQ(harness.boxes, std::vector<std::string>{"Error: failed to initialize telemetry array"});
    // Had a tick run, the robot would have served a camera frame already; the counter sits at bytes 4 to 7.
    std::array<std::uint8_t, kCameraFrameSize> frame;
    ASSERT_TRUE(g_telemetryLink.GetCameraFrame(frame));
    // The counter is put together low byte first. A value of 1 means the frame just fetched was
    // the first one served; an earlier tick would have made it 2.
    EXPECT_EQ(frame[4] | frame[5] << 8 | frame[6] << 16 | frame[7] << 24, 1);
}

namespace {

struct AudioStartCase {
    const char* name;
    bool setUpFails;
    bool streamStarted;
};

void PrintTo(const AudioStartCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the robot and the panel from ComplexPanel and adds the parameter. ComplexPanel is already
// a testing::Test, so WithParamInterface is used here and not TestWithParam, which would bring in
// a second Test base.
class ComplexPanelAudio : public ComplexPanel, public testing::WithParamInterface<AudioStartCase> {};

} // namespace

TEST_P(ComplexPanelAudio, TheRobotIsAskedToStreamOnlyWhenTheSetUpSucceeded) {
    ManualWaveOut output;
    // The audio has to be open before the panel runs, so that the outcome of the set-up is what
    // decides between the two cases.
    ASSERT_TRUE(AudioOpen());
    if (GetParam().setUpFails)
        g_commandLink.Close();
    harness.Run(panel, [](CDialog&) {});

    // A second of the robot's time, then ask for its sound directly: only a started stream has any.
    if (!g_commandLink.IsOpen()) {
        // In the failing case the command connection was closed above. It is opened again here
        // because the step text below travels over it.
        ASSERT_TRUE(g_commandLink.CheckVersion(harness.sim.Address()));
    }
    ASSERT_TRUE(g_commandLink.SendText("SIM:STEP:1000"));
    // Commands are sent without waiting for them to be carried out, whereas a query has to wait
    // for its answer. The answer's value doesn't matter.
    g_commandLink.QueryVariable("Wait"); // a round trip: the step has been carried out
    std::array<std::uint8_t, kAudioReplySize> reply;
    // The request goes straight to the telemetry link, past the panel and the player. A positive
    // length means sound had gathered during the step; the other case must give zero or less.
    const int length = g_telemetryLink.Request(kAudioRequest, reply.data(), kAudioFrameSize, kAudioReplySize);
    EXPECT_EQ(length > 0, GetParam().streamStarted) << "reply length " << length;

    // The buffers still queued at the manual output are finished one at a time until it reports
    // none, and only then is the audio closed.
    while (output.FinishOldest()) {
    }
    AudioClose();
}

// The name function puts the case's name into the test's name. GoogleTest requires these to be
// unique and made of letters, digits or underscores, so a new case can't have spaces in its name.
INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelAudio,
                         testing::Values(AudioStartCase{"SetUpSucceeds", false, true},
                                         AudioStartCase{"SetUpFails", true, false}),
                         [](const testing::TestParamInfo<AudioStartCase>& info) { return info.param.name; });

namespace {

struct ControlText {
    int id;
    const char* text;
};

// Positive angles point to the robot's left and negative ones to its right, for walks, turns and
// the first number of a head move; straight back is written as -180. The head's second number is
// positive for up. The walks and turns carry STYLE2 because the fixture resets the style to 2.
// Rows are clicked from top to bottom, and the texts must arrive in that order.
constexpr ControlText kControls[] = {
    {panel::kFwd, "PLAY:ACTION:WALK.STYLE2:0:10000"},
    {panel::kBwd, "PLAY:ACTION:WALK.STYLE2:-180:10000"},
    {panel::kForwardLeft, "PLAY:ACTION:WALK.STYLE2:45:10000"},
    {panel::kForwardRight, "PLAY:ACTION:WALK.STYLE2:-45:10000"},
    {panel::kBackLeft, "PLAY:ACTION:WALK.STYLE2:135:10000"},
    {panel::kBackRight, "PLAY:ACTION:WALK.STYLE2:-135:10000"},
    {panel::kLeft, "PLAY:ACTION:TURN.STYLE2:10000"},
    {panel::kRight, "PLAY:ACTION:TURN.STYLE2:-10000"},
    {panel::kStop, "PLAY:ACTION:STOP_WALK"},
    {panel::kStand, "PLAY:ACTION:STAND"},
    {panel::kSit, "PLAY:ACTION:SIT"},
    {panel::kLie, "PLAY:ACTION:LIE"},
    {kLookUpLeft, "PLAY:ACTION:MOVE.HEAD.FAST:60:45"},
    {kLookUp, "PLAY:ACTION:MOVE.HEAD.FAST:0:45"},
    {kLookUpRight, "PLAY:ACTION:MOVE.HEAD.FAST:-60:45"},
    {kLookLeft, "PLAY:ACTION:MOVE.HEAD.FAST:60:0"},
    {kLookCentre, "PLAY:ACTION:MOVE.HEAD.FAST:0:0"},
    {kLookRight, "PLAY:ACTION:MOVE.HEAD.FAST:-60:0"},
    {kLookDownLeft, "PLAY:ACTION:MOVE.HEAD.FAST:60:-45"},
    {kLookDown, "PLAY:ACTION:MOVE.HEAD.FAST:0:-45"},
    {kLookDownRight, "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
    {kWhiteBalanceIn, "KV_DEVCTL 1 1"},
    {kWhiteBalanceOut, "KV_DEVCTL 1 2"},
    {kWhiteBalanceFluorescent, "KV_DEVCTL 1 3"},
    {kGainLow, "KV_DEVCTL 2 1"},
    {kGainMid, "KV_DEVCTL 2 2"},
    {kGainHigh, "KV_DEVCTL 2 3"},
    {kShutterSlow, "KV_DEVCTL 3 1"},
    {kShutterMid, "KV_DEVCTL 3 2"},
    {kShutterFast, "KV_DEVCTL 3 3"},
    {kMicrophoneOmni, "KV_DEVCTL 4 1"},
    {kMicrophoneUni, "KV_DEVCTL 4 0"},
    {kRun, "RUN"},
    {kEnd, "END"},
};

} // namespace

TEST_F(ComplexPanel, EachButtonSendsItsText) {
    std::vector<std::string> expected;
    harness.Run(panel, [&](CDialog& dialog) {
        // One run of the panel clicks the whole table. A control that sent nothing, or sent twice,
        // would shift the texts after it, so look at the first difference when this fails.
        for (const ControlText& control : kControls) {
            ClickControl(dialog, control.id);
            expected.push_back(control.text);
        }
    });
    EXPECT_EQ(SentAfterSetUp(expected.size()), expected);
    EXPECT_TRUE(harness.boxes.empty());
}

namespace {

struct StyleItem {
    const char* text;
    int slot;
};

// Rows are in the list's own order. Position and slot part ways at the fifth row: index 4 is slot
// 17, so a panel that sent the index would ask for STYLE4 and fail. The number in brackets takes
// no part in the text sent.
constexpr StyleItem kStyleItems[] = {
    {"Style 00: In Place (6)", 0}, {"Style 01: Slow (7)", 1},     {"Style 02: Normal (8)", 2},
    {"Style 03: Fast (9)", 3},     {"Style 17: Slow2", 17},       {"Style 18: Normal2", 18},
    {"Style 19: Fast2", 19},       {"Style 32: Bandy (16)", 32},  {"Style 36: Small Step (20)", 36},
    {"Style 40: Bandy2 (24)", 40}, {"Style 44: Bandy3 (28)", 44},
};

} // namespace

// Choosing a style walks straight ahead in it at once; the walk pad then carries it.
TEST_F(ComplexPanel, EachOfTheElevenStylesStartsAWalkAndStaysForTheWalkPad) {
    std::vector<std::string> items;
    harness.Run(panel, [&](CDialog& dialog) {
        const CComboBox list = dialog.GetComboBox(kStyleList);
        // The item texts are gathered in a pass of their own, before any choice is made, so this
        // checks the list as it was filled on opening.
        for (int i = 0; i < list.GetCount(); ++i)
            items.push_back(list.GetLBText(i));
        for (int i = 0; i < list.GetCount(); ++i) {
            ChooseListItem(dialog, kStyleList, i);
            // Two pad controls follow each choice, one that walks and one that turns, because both
            // kinds of text must pick up the new style. Eleven items with three texts each make 33
            // in all.
            ClickControl(dialog, panel::kBackLeft);
            ClickControl(dialog, panel::kRight);
        }
    });

    std::vector<std::string> expectedItems;
    std::vector<std::string> expectedSent;
    for (const StyleItem& item : kStyleItems) {
        const std::string style = std::to_string(item.slot);
        expectedItems.push_back(item.text);
        expectedSent.push_back("PLAY:ACTION:WALK.STYLE" + style + ":0:10000");
        expectedSent.push_back("PLAY:ACTION:WALK.STYLE" + style + ":135:10000");
        expectedSent.push_back("PLAY:ACTION:TURN.STYLE" + style + ":-10000");
    }
    EXPECT_EQ(items, expectedItems);
    EXPECT_EQ(SentAfterSetUp(expectedSent.size()), expectedSent);
    // The last item chosen has slot 44, and the global keeps it after the panel has closed.
    EXPECT_EQ(g_complexWalkStyle, 44);
}

TEST_F(ComplexPanel, PickingASequencePerformsItAndEnablesRepeat) {
    // The line starting with a semicolon is a comment and gives no item. In the others the name
    // stands before the equals sign, and semicolons separate the texts of a sequence, so Nod sends
    // two.
    folder.Write("ACTIONS7.TXT", "; two sequences\nSit=PLAY:ACTION:SIT\n"
                                 "Nod=PLAY:ACTION:MOVE.HEAD.FAST:0:45;PLAY:ACTION:MOVE.HEAD.FAST:0:-45\n");
    std::vector<std::string> items;
    int selected = 0;
    bool enabledBefore = true;
    bool enabledAfter = false;
    harness.Run(panel, [&](CDialog& dialog) {
        const CComboBox list = dialog.GetComboBox(kPerformList);
        for (int i = 0; i < list.GetCount(); ++i)
            items.push_back(list.GetLBText(i));
        // No item is selected on opening. Repeat therefore has nothing to perform yet and must be
        // disabled.
        selected = list.GetCurSel();
        enabledBefore = dialog.GetDlgItem(kRepeat)->IsWindowEnabled();
        // This click meets the disabled button and must send nothing. If it did send, its text
        // would come first in the list checked below.
        ClickControl(dialog, kRepeat);
        ChooseListItem(dialog, kPerformList, 1);
        enabledAfter = dialog.GetDlgItem(kRepeat)->IsWindowEnabled();
        ClickControl(dialog, kRepeat);
        // A second pick replaces what Repeat performs. Picking Nod and repeating it gives up,
        // down, up, down; picking Sit and repeating it gives SIT twice, which makes the six texts
        // expected.
        ChooseListItem(dialog, kPerformList, 0);
        ClickControl(dialog, kRepeat);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"Sit", "Nod"}));
    EXPECT_EQ(selected, -1);
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledAfter);
    const std::string up = "PLAY:ACTION:MOVE.HEAD.FAST:0:45";
    const std::string down = "PLAY:ACTION:MOVE.HEAD.FAST:0:-45";
    EXPECT_EQ(SentAfterSetUp(6),
              (std::vector<std::string>{up, down, up, down, "PLAY:ACTION:SIT", "PLAY:ACTION:SIT"}));
}

TEST_F(ComplexPanel, TheWindowsDestructionReleasesEveryPerformText) {
    folder.Write("ACTIONS7.TXT", "a=RUN\nb=END\n");
    // These pointers outlive the texts they point to, since the window's destruction releases
    // them. After the run they may be compared with null but not read.
    std::vector<const char*> textsBefore;
    std::vector<const char*> textsAfter;
    harness.Run(panel, [&](CDialog& dialog) {
        const CComboBox list = dialog.GetComboBox(kPerformList);
        textsBefore = {ActionTextAt(list, 0), ActionTextAt(list, 1)};
        // The message is sent while the callback is still running, so the list can be asked again
        // afterwards. Its items must then give null and not a pointer to a released text.
        dialog.SendMessage(WM_DESTROY);
        textsAfter = {ActionTextAt(list, 0), ActionTextAt(list, 1)};
    });
    EXPECT_NE(textsBefore[0], nullptr);
    EXPECT_NE(textsBefore[1], nullptr);
    EXPECT_EQ(textsAfter, (std::vector<const char*>{nullptr, nullptr}));
}

namespace {

struct TelemetryCase {
    const char* name;
    std::array<int, 6>
        values; // Wait, Batt_Rest, Batt_Temp, Body_Temp, Distance, Pink_Ball as the robot has them
    // As the cases have it, WAIT shows for the value 1 but not for -1, while PINK shows for both.
    // A zero leaves either control empty, which differs from its placeholder and so proves that
    // the tick wrote it.
    Fields shown;
};

void PrintTo(const TelemetryCase& c, std::ostream* out) {
    *out << c.name;
}

// Turns the six values into the simulator's arguments: {0, 80, ...} becomes --still, --var,
// Wait=0, --var, Batt_Rest=80 and so on. The names must stay in the order of the values, because
// they are paired by index.
std::vector<std::string> SimArgsFor(const std::array<int, 6>& values) {
    const char* names[] = {"Wait", "Batt_Rest", "Batt_Temp", "Body_Temp", "Distance", "Pink_Ball"};
    std::vector<std::string> args = {"--still"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        args.push_back("--var");
        args.push_back(std::string(names[i]) + "=" + std::to_string(values[i]));
    }
    return args;
}

class ComplexPanelTelemetry : public ComplexPanel, public testing::WithParamInterface<TelemetryCase> {
  protected:
    // GetParam is a static member and GoogleTest sets the parameter before it builds the fixture,
    // so it can be used here, ahead of the WithParamInterface base being constructed.
    ComplexPanelTelemetry() : ComplexPanel(SimArgsFor(GetParam().values)) {}
};

// The robot sends each value as 16 bits: 40000 arrives as -25536, 65536 as 0.
const TelemetryCase kTelemetryCases[] = {
    {"AtRest", {0, 80, 31, 35, -5, 0}, {"", "Power=80%, Batt=31C, Body=35C", "-5", ""}},
    {"WaitingAndSeeingPink",
     {1, 80, 31, 35, 250, 1},
     {"WAIT", "Power=80%, Batt=31C, Body=35C", "250", "PINK"}},
    {"NegativeValues",
     {-1, -2, -40, -7, -32768, -1},
     {"", "Power=-2%, Batt=-40C, Body=-7C", "-32768", "PINK"}},
    {"SixteenBitsOnly",
     {65535, 32767, 65535, 32768, 40000, 65536},
     {"", "Power=32767%, Batt=-1C, Body=-32768C", "-25536", ""}},
};

} // namespace

TEST_P(ComplexPanelTelemetry, ATickShowsTheBlocksValues) {
    Fields fields;
    harness.Run(panel, [&](CDialog& dialog) {
        // The tick is run by hand, so the test doesn't wait for a timer and knows that exactly one
        // has passed before the fields are read.
        RunTicks(dialog, 1);
        fields = FieldsOf(dialog);
    });
    EXPECT_EQ(fields, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelTelemetry, testing::ValuesIn(kTelemetryCases),
                         [](const testing::TestParamInfo<TelemetryCase>& info) { return info.param.name; });

namespace {

struct FailedReadCase {
    const char* name;
    std::vector<std::string> simArgs;
    bool closeAfterFirstTick; // else the robot fails every block read from the start
    Fields shown;
};

void PrintTo(const FailedReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ComplexPanelFailedRead : public ComplexPanel, public testing::WithParamInterface<FailedReadCase> {
  protected:
    ComplexPanelFailedRead() : ComplexPanel(GetParam().simArgs) {}
};

// The first robot gives no good block at all, so the placeholders must stay. The second answers
// once and is then cut off, so the first tick's values must stay. The 6 after --close-on is the
// character that begins the block request, as the scripted robot further down receives it.
const FailedReadCase kFailedReadCases[] = {
    {"RobotDropsTheLinkOnTheBlockRequest", {"--still", "--close-on", "6"}, false, kPlaceholders},
    {"LinkLostAfterAGoodRead",
     SimArgsFor({1, 55, 30, 33, 420, 1}),
     true,
     {"WAIT", "Power=55%, Batt=30C, Body=33C", "420", "PINK"}},
};

} // namespace

TEST_P(ComplexPanelFailedRead, LeavesAllFourFieldsAsTheyWere) {
    Fields fields;
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 1);
        if (GetParam().closeAfterFirstTick)
            g_telemetryLink.Close();
        // Two more ticks, so the fields must survive a repeated failure and not just the first.
        // The empty list of boxes checked below means that a lost reading is not reported by a
        // message on each tick.
        RunTicks(dialog, 2);
        fields = FieldsOf(dialog);
    });
    EXPECT_EQ(fields, GetParam().shown);
    EXPECT_TRUE(harness.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelFailedRead, testing::ValuesIn(kFailedReadCases),
                         [](const testing::TestParamInfo<FailedReadCase>& info) { return info.param.name; });

namespace {

// Where a map pixel has several channels the lowest shown one wins; 3 and 7 are not shown; grey elsewhere.
ColorBuffer ExpectedColourPicture(const std::array<std::uint8_t, kColorMapSize>& map) {
    struct Shown {
        int channel;
        std::uint32_t colour; // 0x00BBGGRR
    };
    // The order matters: the search below stops at the first match, so the channels must stay in
    // ascending order for the lowest one to win.
    constexpr Shown kShown[] = {{0, 0x0000FF}, {1, 0x9251FF}, {2, 0x000000},
                                {4, 0xFF7287}, {5, 0x36FF97}, {6, 0x5879B4}};
    ColorBuffer picture;
    for (int y = 0; y < kMapHeight; ++y) {
        for (int x = 0; x < kMapWidth; ++x) {
            const std::uint8_t bits = map[static_cast<std::size_t>(y * kMapWidth + x)];
            // The picture is stored bottom row first, with three bytes a pixel and no padding
            // between rows. Map row 0 therefore lands in the picture's last row, and the map's
            // last row in picture row 0.
            std::uint8_t* pixel =
                &picture[static_cast<std::size_t>(((kMapHeight - 1 - y) * kMapWidth + x) * 3)];
            // Grey is written first and stays if no shown channel is set. Bits 0x88, channels 3
            // and 7 alone, leave the pixel at C0 C0 C0.
            pixel[0] = pixel[1] = pixel[2] = 0xC0;
            for (const Shown& shown : kShown) {
                // The shift binds tighter than the &, so this tests one bit. For bits 0x06,
                // channels 1 and 2, the match is channel 1 with 0x9251FF, stored as 92 51 FF:
                // blue, green, red.
                if (bits & 1 << shown.channel) {
                    pixel[0] = static_cast<std::uint8_t>(shown.colour >> 16);
                    pixel[1] = static_cast<std::uint8_t>(shown.colour >> 8);
                    pixel[2] = static_cast<std::uint8_t>(shown.colour);
                    break;
                }
            }
        }
    }
    return picture;
}

struct ViewCase {
    const char* name;
    std::vector<std::string> simArgs;
    bool frameGood;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

class ComplexPanelViews : public ComplexPanel, public testing::WithParamInterface<ViewCase> {
  protected:
    ComplexPanelViews() : ComplexPanel(GetParam().simArgs) {}
};

const ViewCase kViewCases[] = {
    {"GoodCameraFrame", SimArgsFor({0, 80, 31, 35, 600, 0}), true},
    {"CameraFrameWithAWrongMagic",
     [] {
         // The same scene as in the good case with one more argument, so the camera frame is the
         // only difference between the two.
         std::vector<std::string> args = SimArgsFor({0, 80, 31, 35, 600, 0});
         args.push_back("--wrong-magic");
         return args;
     }(),
     false},
};

} // namespace

// The still robot sees the same scene on every request, so a map and a frame the test fetches itself are
// what the tick saw.
TEST_P(ComplexPanelViews, ATickPaintsTheColourViewAndWritesTheStatusWhateverTheCamera) {
    std::string status;
    harness.Run(panel, [&](CDialog& dialog) {
        RunTicks(dialog, 1);
        status = dialog.GetDlgItemText(kStatus);
    });
    EXPECT_EQ(status, "Power=80%, Batt=31C, Body=35C");

    std::array<std::uint8_t, kColorMapSize> map;
    ASSERT_TRUE(g_telemetryLink.GetColorMap(map));
    // The mask 0x77 has bits 0 to 2 and 4 to 6 set, the six channels that are shown. With none of
    // them in the map the expected picture would be plain grey, and a view that ignored the map
    // could pass.
    ASSERT_TRUE(std::any_of(map.begin(), map.end(), [](std::uint8_t bits) { return (bits & 0x77) != 0; }))
        << "the scene must show some detected colour for this test to mean anything";
    // The buffers are compared inside EXPECT_TRUE, so a mismatch doesn't print their contents.
    EXPECT_TRUE(*panel.m_colorView.m_buffer == ExpectedColourPicture(map));

    // Left untouched when the frame is bad: the panel's graph must then still have the levels of a
    // newly made one, while the map and the status have been updated all the same.
    CColorLevelGraph expected;
    std::array<std::uint8_t, kCameraFrameSize> frame;
    if (GetParam().frameGood) {
        ASSERT_TRUE(g_telemetryLink.GetCameraFrame(frame));
        FrameHeader header;
        // The header starts after the frame's first four bytes, at the counter.
        std::copy_n(frame.begin() + 4, header.size(), header.begin());
        expected.SetLevels(header);
        // Makes sure the frame gives levels that differ from the initial ones. Otherwise a panel
        // that ignored the frame would pass the comparison below.
        ASSERT_NE(expected.m_levels, decltype(expected.m_levels){});
    }
    EXPECT_EQ(panel.m_levelGraph.m_levels, expected.m_levels);
}

INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelViews, testing::ValuesIn(kViewCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

// A scripted robot serves a map holding every combination of channel bits and a telemetry block of exact
// bytes, while its camera reply has a length no frame has.
TEST_F(ComplexPanel, EveryCombinationOfChannelsShowsItsLowestShownChannel) {
    // Starts as zeros, so the last row, which the loop leaves out, is sent as zeros too. The index
    // is cut to its low byte, so the values run from 0 to 255 and start again, which covers the
    // 256 combinations of the eight bits.
    std::array<std::uint8_t, kColorMapSize> map{};
    // Rows 0 to 70; the link blanks part of the last row whatever was sent.
    for (std::size_t i = 0; i < static_cast<std::size_t>((kMapHeight - 1) * kMapWidth); ++i)
        map[i] = static_cast<std::uint8_t>(i);
    // Six 16-bit values, low byte first, in the order of TelemetryCase: 0, then 0x0050 = 80,
    // 0x001F = 31, 0x0023 = 35, 0xFFFB = -5 and 1.
    const std::vector<std::uint8_t> block = {0x00, 0x00, 0x50, 0x00, 0x1F, 0x00,
                                             0x23, 0x00, 0xFB, 0xFF, 0x01, 0x00};
    ScriptedPeer robot(kTelemetryPort);
    // The answers follow the order in which a tick asks: camera, colour map, block. The camera's
    // reply is just the length 5 with no data after it, so nothing is left over in the stream to
    // be mistaken for the start of the map's reply.
    robot.Expect(1).Reply(LittleEndianBytes(5));
    robot.Expect(1).ReplyFramed(kColorMapSize, {map.begin(), map.end()});
    robot.Expect(2).ReplyFramed(static_cast<std::int32_t>(block.size()), block);

    Fields fields;
    harness.Run(panel, [&](CDialog& dialog) {
        // The harness's simulator is replaced within the run, once the set-up is over, so the
        // script sees the requests of this one tick and nothing earlier.
        g_telemetryLink.Close();
        // A failing ASSERT leaves only this lambda; the checks after Run still take place.
        ASSERT_TRUE(g_telemetryLink.Connect(robot.Address(), kTelemetryPort));
        RunTicks(dialog, 1);
        fields = FieldsOf(dialog);
    });
    EXPECT_TRUE(robot.WaitUntilDone());
    // The map and the block are requested on the same connection after the refused camera reply,
    // so a bad frame must not end the tick or close the link.
    EXPECT_EQ(robot.Received(), (std::vector<std::uint8_t>{'$', '#', '6', 25}));
    EXPECT_TRUE(*panel.m_colorView.m_buffer == ExpectedColourPicture(map));
    EXPECT_EQ(panel.m_levelGraph.m_levels, decltype(panel.m_levelGraph.m_levels){});
    EXPECT_EQ(fields, (Fields{"", "Power=80%, Batt=31C, Body=35C", "-5", "PINK"}));
}

TEST_F(ComplexPanel, AStyleItemWhoseSlotIsNoStyleChangesNothing) {
    harness.Run(panel, [&](CDialog& dialog) {
        CComboBox list = dialog.GetComboBox(kStyleList);
        // The item's slot is overwritten while its text stays. 48 lies above the highest listed
        // slot, 44, and -1 turns into the largest unsigned value, so a check of the upper bound
        // has to cope with both.
        list.SetItemData(0, 48);
        list.SetItemData(1, static_cast<std::uintptr_t>(-1));
        ChooseListItem(dialog, kStyleList, 0);
        ChooseListItem(dialog, kStyleList, 1);
        ClickControl(dialog, panel::kFwd);
    });
    // Had either choice sent a walk, that text would stand here first in place of the forward walk
    // in style 2.
    EXPECT_EQ(SentAfterSetUp(1), std::vector<std::string>{"PLAY:ACTION:WALK.STYLE2:0:10000"});
    EXPECT_EQ(g_complexWalkStyle, 2);
}

namespace {

struct PickCase {
    const char* name;
    bool enter; // else the Complex button
};

void PrintTo(const PickCase& c, std::ostream* out) {
    *out << c.name;
}

class ComplexPanelStartup : public testing::TestWithParam<PickCase> {};

} // namespace

// The whole start-up sequence: the pick dialog's choice opens this panel, which sets itself up on the robot.
TEST_P(ComplexPanelStartup, ThePickDialogOpensIt) {
    // This test does without the ComplexPanel fixture, because here the application connects to
    // the robot and opens the panel by itself. It therefore has to provide the folder, the
    // simulator and the walk style on its own.
    TempCurrentDirectory folder;
    SimProcess sim({"--still"});
    // Settings left by an earlier test could change what the pick dialog starts with.
    RemoveTestSettings();
    g_complexWalkStyle = kStartWalkStyle;
    std::vector<std::string> boxes;
    std::vector<int> opened;
    SetMessageBoxInterceptor([&](const std::string& text) { boxes.push_back(text); });
    SetModalDialogHook([&](CDialog& dialog) {
        AnswerModalDialog(dialog, {sim.Address(), pick::kComplex, false, GetParam().enter}, opened);
    });
    CRemoteApp app("velkaro");
    // A dialog-based application returns false from InitInstance once its dialogs are done, so
    // that no message loop starts. False is the normal outcome here, not an error.
    EXPECT_FALSE(app.InitInstance());
    // Both hooks hold references to this test's local variables and must be removed before those
    // go out of scope.
    SetModalDialogHook(nullptr);
    SetMessageBoxInterceptor(nullptr);

    EXPECT_EQ(opened, std::vector<int>{IDD_COMPLEX});
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(sim.WaitForCommands(kComplexSetUpTexts.size(), std::chrono::seconds(3)));
    const std::vector<std::string> logged = sim.Commands();
    // Connecting has put other texts in the log before the set-up, so only the tail is compared.
    // The wait above makes sure that the log is long enough for the subtraction.
    EXPECT_EQ(std::vector<std::string>(logged.end() - static_cast<std::ptrdiff_t>(kComplexSetUpTexts.size()),
                                       logged.end()),
              kComplexSetUpTexts);
}

INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelStartup,
                         testing::Values(PickCase{"ComplexButton", false},
                                         PickCase{"EnterInAnOctetField", true}),
                         [](const testing::TestParamInfo<PickCase>& info) { return info.param.name; });

// --- Holds: an actions file that is a named pipe or full of garbage ----------------------------------------

namespace {

struct HostileFileCase {
    const char* name;
    bool pipe; // else 2 MiB of random bytes
};

void PrintTo(const HostileFileCase& c, std::ostream* out) {
    *out << c.name;
}

class ComplexPanelHostileFile : public ComplexPanel, public testing::WithParamInterface<HostileFileCase> {};

} // namespace

TEST_P(ComplexPanelHostileFile, LetsThePanelOpenAtOnceAfterAHandfulOfBoxes) {
    if (GetParam().pipe) {
        // Nobody opens the pipe for writing. A plain blocking open for reading would wait for a
        // writer without end, so the panel must get past such a file without one.
        ASSERT_EQ(::mkfifo((folder.Path() / "ACTIONS7.TXT").c_str(), 0600), 0);
    } else {
        // The fixed seed gives the same bytes on each run, so a failure can be repeated. Only the
        // low byte of each number is kept.
        std::mt19937 random(11);
        std::string garbage(2 << 20, '\0');
        for (char& c : garbage)
            c = static_cast<char>(random());
        folder.Write("ACTIONS7.TXT", garbage);
    }
    bool opened = false;
    const auto start = std::chrono::steady_clock::now();
    // Visibility is read inside the callback, so the panel must have opened normally despite the
    // unusable file, not merely have returned.
    harness.Run(panel, [&](CDialog& dialog) { opened = dialog.GetSafeHwnd()->isVisible(); });
    EXPECT_TRUE(opened);
    // The limit covers the whole run, from reading the file to closing the panel. It catches slow
    // reading; a read that blocked for good would not get as far as this line.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Five bad lines in pairs of boxes, one that counts the others, one that says the rest went unread.
    EXPECT_LE(harness.boxes.size(), GetParam().pipe ? 0u : 12u);
}

INSTANTIATE_TEST_SUITE_P(ComplexPanel, ComplexPanelHostileFile,
                         testing::Values(HostileFileCase{"NamedPipe", true},
                                         HostileFileCase{"Garbage", false}),
                         [](const testing::TestParamInfo<HostileFileCase>& info) { return info.param.name; });
