// SPDX-License-Identifier: MIT
// The view window: where the picture goes at each zoom, the map overlay against a plain reference, the
// status line's readouts, then the window itself against the stand-in robot: F2 and a double-click, the
// picture's pixels at zoom 2, the overlay's colours, snapshots, the status through a silent robot and closed
// links, the remembered size and zoom, and the keys it hands to its panel.
#include "app/RemoteApp.h"
#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "panels/SoccerDlg.h"
#include "platform/FrameWnd.h"
#include "platform/TestSeams.h"
#include "platform/WinApp.h"
#include "res/ResourceIds.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/DesktopFolder.h"
#include "tests/support/LocalTime.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/RecordingReader.h"
#include "tests/support/TestSettings.h"
#include "tests/support/WaveOutManual.h"
#include "tests/support/WriteFailures.h"
#include "view/CurrentReadout.h"
#include "view/LinkReadout.h"
#include "view/PictureRate.h"
#include "view/Snapshot.h"
#include "view/ViewLayout.h"
#include "view/ViewPicture.h"
#include "view/ViewRecording.h"
#include "view/ViewState.h"
#include "view/ViewWnd.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The order of painting. A later channel is laid over the earlier ones and keeps half of the
// result, so channel 0, listed last, shows strongest. Channels 3 and 7 are not listed and so are
// never painted.
constexpr int kComplexChannels[] = {6, 5, 4, 2, 1, 0};
constexpr int kSoccerChannels[] = {0, 1};
// Backwards, twice over, and out of range.
constexpr int kOddChannels[] = {7, 6, 5, 4, 3, 2, 1, 0, 0, 9, -1};

// In the byte order of the picture buffers, blue first. Held as int, so rounded values and Qt's
// channel values go in without narrowing.
struct Bgr {
    int blue, green, red;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

// GoogleTest finds this by the argument's type and prints the three channels when a comparison
// fails.
void PrintTo(const Bgr& pixel, std::ostream* out) {
    *out << "(b " << pixel.blue << ", g " << pixel.green << ", r " << pixel.red << ')';
}

// Pixel x, y of a bottom-up picture, y counted from the top.
Bgr PixelOf(const PhotoBuffer& picture, int x, int y) {
    // The top row is stored last: y = 0 starts 143 rows into the buffer, y = 143 at its beginning.
    const std::uint8_t* at = picture.data() + (kPictureHeight - 1 - y) * kPictureRowBytes + 3 * x;
    return {at[0], at[1], at[2]};
}

// Going through QRgb gives the channels by name, whatever order the image stores them in.
Bgr PixelOf(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return {qBlue(rgb), qGreen(rgb), qRed(rgb)};
}

// The overlay as its description reads, pixel by pixel: the map byte under the pixel, and each listed channel
// it has laid over the colour so far at half opacity, exactly; the result rounded once, halves up.
Bgr ReferenceOverlay(const PhotoBuffer& picture, std::span<const std::uint8_t, kColorMapSize> map,
                     std::span<const int> channels, int x, int y) {
    const Bgr under = PixelOf(picture, x, y);
    // Halving an eight-bit value a few times is exact in a double, so nothing is lost before the
    // one rounding at the end.
    double blue = under.blue, green = under.green, red = under.red;
    // One map byte covers a square of 2 by 2 pixels. Pixel 175, 143 gives 71 * 88 + 87 = 6335, the
    // last byte of the map.
    const std::uint8_t bits = map[static_cast<std::size_t>((y / 2) * kMapWidth + x / 2)];
    unsigned laid = 0;
    for (const int channel : channels) {
        // The range is tested first, since a shift by -1 would be undefined. The bits in laid make
        // a channel that is listed twice, as 0 is in kOddChannels, count once.
        if (channel < 0 || channel > 7 || !(bits & (1 << channel)) || (laid & (1u << channel)))
            continue;
        laid |= 1u << channel;
        // The colour holds red in its lowest byte, green in the next and blue in the third, hence
        // the shifts by 16, 8 and 0.
        const std::uint32_t colour = kChannelColours[static_cast<std::size_t>(channel)];
        blue = (blue + (colour >> 16 & 0xFF)) / 2;
        green = (green + (colour >> 8 & 0xFF)) / 2;
        red = (red + (colour & 0xFF)) / 2;
    }
    const auto round = [](double value) {
        // 177.5 becomes 178. The values are not negative, so floor of the value plus a half rounds
        // halves up.
        return static_cast<int>(std::floor(value + 0.5));
    };
    return {round(blue), round(green), round(red)};
}

// Pixel x, y of the view's upright 32-bit picture.
Bgr PixelOf(const ViewPicture& picture, int x, int y) {
    // Rows run from the top here, with four bytes a pixel. The fourth byte is not compared by this
    // function.
    const std::uint8_t* at = picture.data() + y * kViewPictureRowBytes + 4 * x;
    return {at[0], at[1], at[2]};
}

// Draws the widget into an image of its own rather than reading the screen, so a window lying
// above it does not matter.
QImage Grab(CWnd& window) {
    return window.GetSafeHwnd()->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

// Sends the press by itself and at once, with the repeat flag under the test's control.
// QTest::keyClick would send a release with it.
void PressKey(QWidget* widget, int key, bool autoRepeat = false, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(widget, &press);
}

void ReleaseKey(QWidget* widget, int key, bool autoRepeat = false) {
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(widget, &release);
}

// A press and its release together, for keys whose effect does not depend on being held.
void Key(CWnd& window, int key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window.GetSafeHwnd(), static_cast<Qt::Key>(key), modifiers);
}

// The panel's ticks read this clock, which moves only when the test moves it.
class TestTickClock {
  public:
    // The lambda holds a pointer to this object. The destructor therefore takes it out again, and
    // copying is forbidden.
    TestTickClock() {
        SetTickClock([this] { return now; });
    }
    ~TestTickClock() { SetTickClock(nullptr); }
    TestTickClock(const TestTickClock&) = delete;
    TestTickClock& operator=(const TestTickClock&) = delete;

    // Starts at the real time but stands still after that. It is set before the constructor's body
    // installs the clock that reads it.
    TickTime now = std::chrono::steady_clock::now();
};

} // namespace

// ---- Where the picture goes ----

namespace {

// A place for the picture in a given area. The expected rectangle may reach outside the area, with
// a negative left and top, where the picture is larger.
struct PlaceCase {
    const char* name;
    CRect area;
    int zoom;
    CRect picture;
};

// A failure then shows the case's name in place of the bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class PicturePlaces : public testing::TestWithParam<PlaceCase> {};

} // namespace

TEST_P(PicturePlaces, AtAZoomOrFittingTheArea) {
    EXPECT_EQ(PlacePicture(GetParam().area, GetParam().zoom), GetParam().picture);
}

// The picture is 176 by 144 and is centred. At zoom 1 in 200 by 150 that leaves (200 - 176) / 2 =
// 12 and (150 - 144) / 2 = 3. At zoom 4 in 600 by 500 it leaves -52 and -38. Fitting 100 by 100
// gives a height of 144 * 100 / 176 = 81, rounded down, and a top of 9. In the area 599 by 499 the
// halves round toward zero: -52.5 becomes -52, and 5 - 52 = -47.
INSTANTIATE_TEST_SUITE_P(
    ViewLayout, PicturePlaces,
    testing::Values(PlaceCase{"ZoomOneCentred", {0, 0, 200, 150}, 1, {12, 3, 188, 147}},
                    PlaceCase{"ZoomTwoExactly", {0, 0, 352, 288}, 2, {0, 0, 352, 288}},
                    PlaceCase{"ZoomThree", {0, 0, 528, 432}, 3, {0, 0, 528, 432}},
                    PlaceCase{"ZoomFourCutByASmallArea", {0, 0, 600, 500}, 4, {-52, -38, 652, 538}},
                    PlaceCase{"FitAWideArea", {0, 0, 1000, 576}, kFitZoom, {148, 0, 852, 576}},
                    PlaceCase{"FitATallArea", {0, 0, 352, 600}, kFitZoom, {0, 156, 352, 444}},
                    PlaceCase{"FitRoundsDown", {0, 0, 100, 100}, kFitZoom, {0, 9, 100, 90}},
                    PlaceCase{"AnAreaAwayFromTheCorner", {10, 20, 211, 170}, 1, {22, 23, 198, 167}},
                    PlaceCase{"CutByAnAreaAwayFromTheCorner", {5, 5, 604, 504}, 4, {-47, -33, 657, 543}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(ViewLayout, TheLogPaneComesBesideThePictureWhichKeepsItsSize) {
    // The size asked for zoom 3 with the log, so the picture must still get 3 * 176 = 528 by 3 *
    // 144 = 432 and the log what lies to the right of it.
    const ClientSize size = ClientSizeFor(3, true);
    const ViewLayout layout = LayOutView(size.width, size.height, true);
    EXPECT_EQ(layout.picture, (CRect{0, 0, 528, 432}));
    EXPECT_EQ(layout.log.left, 528);
    EXPECT_EQ(layout.log.right, size.width);
    EXPECT_LE(layout.copy.bottom, layout.status.top);
    EXPECT_EQ(layout.status.top, 432);
    // The same size laid out without the log gives an empty rectangle for it.
    EXPECT_EQ(LayOutView(size.width, size.height, false).log, CRect{});
}

TEST(ViewLayout, ASmallZoomLeavesRoomForTheReadouts) {
    const ClientSize size = ClientSizeFor(1, false);
    // At zoom 1 the picture is narrower than the least width of the view, so it is the width that
    // decides.
    EXPECT_EQ(size.width, kLeastViewWidth);
    // The extra width is split on both sides of the picture, while the height has nothing to
    // spare: the picture starts at 0 and ends at 144.
    EXPECT_EQ(PlacePicture(LayOutView(size.width, size.height, false).picture, 1),
              (CRect{(kLeastViewWidth - 176) / 2, 0, (kLeastViewWidth + 176) / 2, 144}));
}

// ---- The map overlay ----

TEST(MapOverlay, MatchesThePlainReferenceForRandomPicturesAndMapsAndEveryChannelOrder) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937 random(13);
    // The distribution is over int, because the standard does not allow it a byte type. Its values
    // are cast where they are stored.
    std::uniform_int_distribution<int> byte(0, 255);
    PhotoBuffer picture;
    std::array<std::uint8_t, kColorMapSize> map;
    for (auto& b : picture)
        b = static_cast<std::uint8_t>(byte(random));
    for (auto& b : map)
        b = static_cast<std::uint8_t>(byte(random));
    // Passed by pointer, so that null can say there is no map.
    const std::span<const std::uint8_t, kColorMapSize> mapBytes(map);
    for (std::span<const int> channels :
         {std::span<const int>(kComplexChannels), std::span<const int>(kSoccerChannels),
          std::span<const int>(kOddChannels)}) {
        ViewPicture out;
        // The three orders cover a full list, a short one and one with repeats and numbers outside
        // 0 to 7, which must be passed over as the reference passes over them.
        ComposeViewPicture(out, picture, &mapBytes, TintsFor(channels));
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                ASSERT_EQ(PixelOf(out, x, y), ReferenceOverlay(picture, map, channels, x, y))
                    << x << ", " << y;
        // Index 3 and each fourth byte after it is the opacity, which PixelOf leaves out.
        for (std::size_t i = 3; i < out.size(); i += 4)
            ASSERT_EQ(out[i], 0xFF);
    }
    // Without a map, the picture upright as it is.
    ViewPicture out;
    // With a null map the tints must have no effect, although they are given.
    ComposeViewPicture(out, picture, nullptr, TintsFor(kComplexChannels));
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            ASSERT_EQ(PixelOf(out, x, y), PixelOf(picture, x, y)) << x << ", " << y;
}

namespace {

struct OverlayCase {
    const char* name;
    // Bit n set means that channel n was seen in that cell; 0x11 is channels 0 and 4.
    std::uint8_t bits;
    Bgr expected; // over grey 100
};

void PrintTo(const OverlayCase& c, std::ostream* out) {
    *out << c.name;
}

class OverlayColours : public testing::TestWithParam<OverlayCase> {};

} // namespace

TEST_P(OverlayColours, InTheComplexPanelsOrderOverGrey) {
    PhotoBuffer picture;
    // Every byte 100, so the colour under each overlay is known and the row order of the picture
    // plays no part.
    picture.fill(100);
    std::array<std::uint8_t, kColorMapSize> map{};
    map[kColorMapSize - 1] = GetParam().bits; // column 87, row 71: the picture's bottom right corner
    const std::span<const std::uint8_t, kColorMapSize> mapBytes(map);
    ViewPicture out;
    ComposeViewPicture(out, picture, &mapBytes, TintsFor(kComplexChannels));
    // The four pixels that the last map cell covers.
    for (const auto& [x, y] : {std::pair{174, 142}, {175, 142}, {174, 143}, {175, 143}})
        EXPECT_EQ(PixelOf(out, x, y), GetParam().expected) << x << ", " << y;
    // One pixel to the left and one above belong to other cells, which are empty. A cell that was
    // shifted or too large would tint them.
    EXPECT_EQ(PixelOf(out, 173, 143), (Bgr{100, 100, 100}));
    EXPECT_EQ(PixelOf(out, 174, 141), (Bgr{100, 100, 100}));
}

// Red over grey 100 gives (100 + 255) / 2 = 177.5, rounded up to 178, with blue and green at 50.
// The + 1 in the pink row rounds halves up in whole numbers. Bits 3 and 7, which make 0x88, are
// not among the panel's channels, so the grey stays.
INSTANTIATE_TEST_SUITE_P(
    MapOverlay, OverlayColours,
    testing::Values(
        OverlayCase{"Nothing", 0x00, {100, 100, 100}}, OverlayCase{"Red", 0x01, {50, 50, 178}},
        OverlayCase{"Pink", 0x02, {(100 + 0x92 + 1) / 2, (100 + 0x51 + 1) / 2, 178}},
        OverlayCase{"BlackDarkens", 0x04, {50, 50, 50}},
        // Channel 4 goes on first, red over it shows stronger: 100 / 4 + colour4 / 4 + colour0 / 2.
        OverlayCase{"BlueThenRed", 0x11, {89, 54, 186}},
        OverlayCase{"ChannelsNeverPaintedStayOut", 0x88, {100, 100, 100}}),
    [](const testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });

// ---- Readouts ----

TEST(PictureRate, CountsTheLastFiveSeconds) {
    const Clock::time_point start{};
    CPictureRate rate;
    rate.Restart(start);
    // Opened half a second ago with no picture yet, the rate is zero.
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 500ms), 0.0);
    for (auto t = start + 250ms; t <= start + 6s; t += 250ms)
        rate.Add(t);
    // The last five seconds hold the pictures from 1.25 s to 6 s: 20 of them, and 20 / 5 = 4.
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 6s), 4.0);
    // Two seconds after the last, three of the five seconds still hold pictures.
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 8s), 12 / 5.0);
    // The last picture came six seconds earlier and has left the window.
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 12s), 0.0);

    // Just opened: what came so far, over at least a second.
    rate.Restart(start);
    rate.Add(start + 250ms);
    rate.Add(start + 500ms);
    // Two pictures are divided by one second, not by the half second that has passed, which would
    // give 4. At two seconds the time since opening is the divisor: 2 / 2 = 1.
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 500ms), 2.0);
    EXPECT_DOUBLE_EQ(rate.PerSecond(start + 2s), 1.0);
}

namespace {

// What the view state is told and the whole line it must make of it.
struct StatusCase {
    const char* name;
    std::optional<Clock::duration> pictureAge; // none: no picture since the view opened 1.5 s ago
    bool lastRequestFailed;
    // Whether the link is lost, then the queued sound in milliseconds; with no value the line
    // leaves the sound out, while 0 is shown.
    LinkReadout readout;
    const char* status;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class StatusLines : public testing::TestWithParam<StatusCase> {};

} // namespace

TEST_P(StatusLines, ReadTheLinkRateRoundTripAgeAndSound) {
    const Clock::time_point opened{};
    const Clock::time_point now = opened + 10s;
    PhotoBuffer picture{};
    CViewState state;
    // With an age to test the view opened ten seconds ago, so the five seconds of the rate are
    // full. Without a picture the wait is counted from the opening, 1.5 s ago.
    state.Restart(GetParam().pictureAge ? opened : now - 1500ms, std::nullopt);
    if (GetParam().pictureAge) {
        // A picture every quarter second until the last one: 19 in the five seconds up to 250 ms ago.
        for (auto t = opened + 250ms; t < now - *GetParam().pictureAge; t += 250ms)
            state.TakePicture(&picture, 40ms, t);
        // The last round trip differs from the 40 ms of the earlier ones, so the expected 35 ms
        // shows that the latest one counts and not a mean.
        state.TakePicture(&picture, 35400us, now - *GetParam().pictureAge);
    }
    if (GetParam().lastRequestFailed)
        state.TakePicture(nullptr, 1500ms, std::nullopt);
    state.TakeReadout(GetParam().readout);
    CStatusLine line;
    state.AddStatus(now, line);
    EXPECT_STREQ(line.Text(), GetParam().status);
}

// The rates follow from the quarter-second pictures within five seconds of now. A last picture 1 s
// old leaves 16, and 16 / 5 = 3.2; one 3.2 s old leaves 8, which is 1.6. One exactly 5 s old has
// just left the window, so the rate is 0.0.
INSTANTIATE_TEST_SUITE_P(
    ViewStatus, StatusLines,
    testing::Values(
        StatusCase{
            "Live",
            250ms,
            false,
            {false, 320},
            "Live \u00b7 3.8 pictures/s \u00b7 round trip 35 ms \u00b7 age 0.2 s \u00b7 sound queued 320 ms"},
        StatusCase{"WaitingAfterASecond",
                   1s,
                   true,
                   {false, std::nullopt},
                   "Waiting 1.0 s \u00b7 3.2 pictures/s \u00b7 round trip \u2014 \u00b7 age 1.0 s"},
        StatusCase{"Waiting",
                   3200ms,
                   true,
                   {false, std::nullopt},
                   "Waiting 3.2 s \u00b7 1.6 pictures/s \u00b7 round trip \u2014 \u00b7 age 3.2 s"},
        StatusCase{"Lost",
                   5s,
                   true,
                   {true, 0},
                   "Lost \u2014 reconnecting \u00b7 0.0 pictures/s \u00b7 round trip \u2014 \u00b7 age 5.0 s "
                   "\u00b7 sound queued 0 ms"},
        StatusCase{"NoPictureYet",
                   std::nullopt,
                   true,
                   {false, std::nullopt},
                   "Waiting 1.5 s \u00b7 0.0 pictures/s \u00b7 round trip \u2014 \u00b7 no picture yet"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

namespace {

// The line's first part by the last picture's age and the link, and until when it may stay "Live".
struct LiveCase {
    // With linkLost this decides the first word of the line.
    Clock::duration pictureAge;
    bool linkLost;
    const char* starts;
    // Empty where the line must not say Live.
    std::optional<Clock::duration> liveFor; // from now, while it says Live
};

void PrintTo(const LiveCase& c, std::ostream* out) {
    *out << std::chrono::duration_cast<std::chrono::milliseconds>(c.pictureAge).count() << " ms"
         << (c.linkLost ? ", link lost" : "");
}

class LiveOrNot : public testing::TestWithParam<LiveCase> {};

} // namespace

TEST_P(LiveOrNot, OnlyWithAPictureInTheLastSecond) {
    const Clock::time_point now = Clock::time_point{} + 20s;
    PhotoBuffer picture{};
    CViewState state;
    // Opened ten seconds ago, well before each of the ages tested, so the wait is counted from the
    // picture and not from the opening.
    state.Restart(now - 10s, std::nullopt);
    state.TakePicture(&picture, 30ms, now - GetParam().pictureAge);
    state.TakePicture(nullptr, 1500ms, std::nullopt); // the last request failed: a silent robot
    state.TakeReadout({GetParam().linkLost, std::nullopt});
    CStatusLine line;
    state.AddStatus(now, line);
    // Finding the text at position 0 means that the line starts with it.
    EXPECT_EQ(std::string(line.Text()).rfind(GetParam().starts, 0), 0u) << line.Text();
    const std::optional<Clock::time_point> until = state.LiveUntil(now);
    // Stops the test where just one of the two has a value, so the comparison below never reads an
    // empty one.
    ASSERT_EQ(until.has_value(), GetParam().liveFor.has_value());
    if (until) {
        EXPECT_EQ(*until - now, *GetParam().liveFor);
    }
    // Live and LiveUntil must agree: an end is given exactly while the state is live.
    EXPECT_EQ(state.Live(now), GetParam().liveFor.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    ViewStatus, LiveOrNot,
    testing::Values(LiveCase{0ms, false, "Live \u00b7 ", 1000ms},
                    LiveCase{400ms, false, "Live \u00b7 ", 600ms},
                    LiveCase{999ms, false, "Live \u00b7 ", 1ms},
                    LiveCase{1000ms, false, "Waiting 1.0 s \u00b7 ", std::nullopt},
                    LiveCase{1750ms, false, "Waiting 1.8 s \u00b7 ", std::nullopt},
                    LiveCase{2700ms, false, "Waiting 2.7 s \u00b7 ", std::nullopt},
                    LiveCase{0ms, true, "Lost \u2014 reconnecting \u00b7 ", std::nullopt},
                    LiveCase{2700ms, true, "Lost \u2014 reconnecting \u00b7 ", std::nullopt}));

TEST(ViewState, ATickAtZoomFourWithTheOverlayAllocatesNothing) {
    static CViewState state; // its buffers are too large for the stack
    static PhotoBuffer picture{};
    static std::array<std::uint8_t, kColorMapSize> map{};
    // Allocated before the count begins, at the size the greatest zoom needs.
    static std::vector<std::uint8_t> zoomed(kMostZoomedBytes);
    // 0x77 sets bits 0, 1, 2, 4, 5 and 6, which are all the channels of the Complex panel, so each
    // one is painted in every cell.
    map.fill(0x77);
    const Clock::time_point start{};
    state.Restart(start, std::nullopt);
    state.SetOverlay(true);
    CStatusLine line;
    // Counting starts here, after the buffers exist and the overlay is on, so that the ticks alone
    // are measured.
    const AllocationCount allocations;
    for (int tick = 1; tick <= 3; ++tick) {
        const Clock::time_point now = start + tick * 250ms;
        state.TakePicture(&picture, 12ms, now);
        state.TakeColorMap(map, kComplexChannels);
        state.TakeReadout({false, 320});
        // A picture was just taken, so there is something to compose. The steps keep the order of
        // a tick: take the data, compose, zoom, write the status.
        EXPECT_TRUE(state.Compose());
        ZoomViewPicture(zoomed, state.Shown(), kMostZoom);
        line.Clear();
        state.AddStatus(now, line);
    }
    EXPECT_EQ(allocations.Count(), 0);
}

// A status line in parts and the text that is left of it at a given width.
struct FitCase {
    const char* name;
    const char* kept;  // added, then kept whole
    const char* rest;  // added after it
    const char* after; // on the next line
    int width;         // in characters, each counted as one
    const char* fitted;
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class StatusFit : public testing::TestWithParam<FitCase> {};

// One unit a character, whatever its bytes.
int Characters(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the others counts
    // characters: the middle dot takes two bytes and counts once.
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST_P(StatusFit, CutsInTheMiddleNeverTheKeptParts) {
    CStatusLine line;
    // KeepWhole covers what has been added so far, so the kept part goes first and the rest after
    // it. Without a kept part it is not called.
    if (*GetParam().kept) {
        line.Add("%s", GetParam().kept);
        line.KeepWhole();
    }
    line.Add("%s", GetParam().rest);
    if (*GetParam().after) {
        line.NewLine();
        line.Add("%s", GetParam().after);
    }
    // The measure is handed in, so the fitting can be tested in characters without a font.
    EXPECT_EQ(FitStatusText(line, GetParam().width, Characters), GetParam().fitted);
}

// The cut leaves as much on either side as fits: 5 + 1 + 5 = 11 for the alphabet, 10 + 1 + 10 = 21
// for the path. A kept part is not shortened even where it is wider than the line: 18 characters
// stay at a width of 8, followed by the ellipsis. With ten middle dots at width 5, two stay on
// each side and none is split into its bytes.
INSTANTIATE_TEST_SUITE_P(
    ViewStatus, StatusFit,
    testing::Values(
        FitCase{"FitsAsItIs", "", "Live \u00b7 4.0 pictures/s", "", 40, "Live \u00b7 4.0 pictures/s"},
        FitCase{"CutInTheMiddle", "", "abcdefghijklmnopqrstuvwxyz", "", 11, "abcde\u2026vwxyz"},
        FitCase{"KeptPartWhole", "REC 01:23", "Live \u00b7 round trip 35 ms \u00b7 sound queued 320 ms", "",
                30, "REC 01:23 \u00b7 Live \u00b7\u2026eued 320 ms"},
        FitCase{"KeptPartWiderThanTheLine", "REC 01:23 \u00b7 2.1 MB", "Live", "", 8,
                "REC 01:23 \u00b7 2.1 MB\u2026"},
        FitCase{"EachLineOnItsOwn", "", "Live", "Recording failed: Cannot write /home/someone/Videos/x.mkv",
                21, "Live\nRecording \u2026deos/x.mkv"},
        FitCase{"NeverInsideACharacter", "", "\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7\u00b7",
                "", 5, "\u00b7\u00b7\u2026\u00b7\u00b7"}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(ViewStatus, SoundQueuedCountsEachQueuedAudioFrameAs32Milliseconds) {
    // Before the audio is open there is no value, which is not the same as a queue of 0 ms.
    EXPECT_EQ(CurrentReadout(false).soundQueuedMs, std::nullopt);
    ManualWaveOut output;
    ASSERT_TRUE(AudioOpen());
    std::array<std::uint8_t, kAudioFrameSize> frame{};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AudioQueueFrame(frame));
    // Three frames of 32 ms. They stay queued until FinishAll lets the output play them.
    EXPECT_EQ(CurrentReadout(false).soundQueuedMs, 96);
    output.FinishAll();
    AudioClose();
}

TEST(Snapshot, IsNamedByTheLocalTimeToTheMillisecond) {
    // 7 ms must come out as .007, filled up to three digits, so that names sort by time.
    const auto time = LocalTime(2026, 12, 16, 14, 3, 27) + 7ms;
    EXPECT_EQ(SnapshotBaseName(time), "2026-12-16_14-03-27.007");
}

// ---- The window against the stand-in robot ----

namespace {

// Points the pictures directory at a folder of the test, so snapshots do not land among the user's
// own.
class PicturesFolder : public DesktopFolder {
  public:
    PicturesFolder() : DesktopFolder("XDG_PICTURES_DIR") {}
    std::filesystem::path Snapshots() const { return Velkaro(); }
};

// A file that is missing or cannot be read gives an empty image, which the size checks of the
// tests then catch.
QImage ReadPng(const std::filesystem::path& path) {
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB888);
}

// Hidden windows are counted as well, so a second view window would show up here even if it were
// not on the screen.
int CountTopLevels(const QString& title) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == title)
            ++count;
    return count;
}

} // namespace

TEST(ViewWindow, F2AndADoubleClickOnThePictureOpenOneWindowTitledWithTheAddress) {
    PanelHarness harness;
    CSimpleDlg panel;
    // The harness's own address is put into the panel before it runs, since the title is expected
    // to show it.
    panel.m_robotAddressText = harness.sim.AddressText();
    const QString title =
        QString::fromUtf8("Velkaro View \u2014 ") + QString::fromStdString(harness.sim.AddressText());
    harness.Run(panel, [&](CDialog&) {
        // The key goes to the focused button first, which leaves it to the panel.
        QTest::keyClick(panel.GetDlgItem(panel::kStop)->GetSafeHwnd(), Qt::Key_F2);
        CViewWnd* view = panel.ViewWindow();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->IsOpen());
        EXPECT_EQ(view->GetSafeHwnd()->windowTitle(), title);
        // A second F2 must bring back the same window and not make another.
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        EXPECT_EQ(panel.ViewWindow(), view);
        EXPECT_EQ(CountTopLevels(title), 1);

        Key(*view, Qt::Key_Escape);
        // Escape closes the window but the object stays with the panel, which is why the same
        // pointer is asked again after the double-click.
        EXPECT_FALSE(view->IsOpen());
        QTest::mouseDClick(panel.GetDlgItem(panel::kPhoto)->GetSafeHwnd(), Qt::LeftButton);
        EXPECT_TRUE(view->IsOpen());
        EXPECT_EQ(CountTopLevels(title), 1);
    });
    // Opening and closing the view has sent the robot nothing.
    EXPECT_TRUE(harness.Commands().empty());
}

TEST(ViewWindow, AtZoomTwoThePictureIsTheDecodedBufferScaledExactlyAndFSmoothsIt) {
    PanelHarness harness;
    CSimpleDlg panel;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        // One tick fetches the picture that the view then shows.
        RunTicks(panel, 1);
        ASSERT_TRUE(panel.m_photoView.m_valid);
        // Twice 176 by 144 makes 352 by 288, the size checked below.
        Key(view, Qt::Key_2);
        EXPECT_EQ(view.Zoom(), 2);
        const CRect rect = view.PictureRect();
        ASSERT_EQ(rect.Width(), 352);
        ASSERT_EQ(rect.Height(), 288);
        // Taken before F turns smoothing on, so it serves as the exact picture here and as the one
        // to compare with below.
        const QImage nearest = Grab(view);
        const PhotoBuffer& decoded = *panel.m_photoView.m_buffer;
        // Each source pixel must fill a square of two by two: window pixels 0 and 1 both show
        // column 0.
        for (int y = 0; y < rect.Height(); ++y)
            for (int x = 0; x < rect.Width(); ++x)
                ASSERT_EQ(PixelOf(nearest, rect.left + x, rect.top + y), PixelOf(decoded, x / 2, y / 2))
                    << x << ", " << y;

        Key(view, Qt::Key_F);
        EXPECT_TRUE(view.Smooth());
        const QImage smooth = Grab(view);
        int differ = 0;
        for (int y = 0; y < rect.Height(); ++y)
            for (int x = 0; x < rect.Width(); ++x)
                differ += PixelOf(smooth, rect.left + x, rect.top + y) !=
                          PixelOf(nearest, rect.left + x, rect.top + y);
        // The picture has 101376 pixels, so more than 10137 must change. Flat areas look the same
        // either way, so not all of them can be asked for.
        EXPECT_GT(differ, rect.Width() * rect.Height() / 10);
    });
}

TEST(ViewWindow, MLaysTheSoccerPanelsMapOverThePicture) {
    PanelHarness harness;
    CSoccerDlg panel;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        // At zoom 1 one window pixel is one picture pixel, and no scaling comes between the
        // overlay and the reference.
        Key(view, Qt::Key_1);
        // Turned on before the tick, so that the tick brings both a picture and a map.
        Key(view, Qt::Key_M);
        RunTicks(panel, 1);
        ASSERT_TRUE(view.State().HasPicture());
        ASSERT_TRUE(view.State().HasColorMap());
        const CRect rect = view.PictureRect();
        const QImage shown = Grab(view);
        int overlaid = 0;
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                // Built from the picture and the map that the view itself holds, so the two sides
                // speak of the same moment.
                const Bgr expected =
                    ReferenceOverlay(view.State().Picture(), view.State().ColorMap(), kSoccerChannels, x, y);
                ASSERT_EQ(PixelOf(shown, rect.left + x, rect.top + y), expected) << x << ", " << y;
                // Counts the pixels the overlay really changed. With a map that had no ball in it
                // the comparison above would pass and prove nothing.
                overlaid += expected != PixelOf(view.State().Picture(), x, y);
            }
        EXPECT_GT(overlaid, 0) << "the ball should be in view";

        // A second M takes the overlay off, and the next tick must show the picture untouched.
        Key(view, Qt::Key_M);
        RunTicks(panel, 1);
        const QImage plain = Grab(view);
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                ASSERT_EQ(PixelOf(plain, rect.left + x, rect.top + y), PixelOf(view.State().Picture(), x, y));
    });
}

TEST(ViewWindow, CtrlSSavesThePictureAsDecodedAndTheColourMapAsPng) {
    PicturesFolder pictures;
    PanelHarness harness;
    CSoccerDlg panel;
    std::string status;
    PhotoBuffer photo{};
    ColorBuffer colourView{};
    std::array<std::uint8_t, kColorMapSize> map{};
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        RunTicks(panel, 1);
        // Copied right after the tick, while the panel and the view still hold what the snapshot
        // is made from.
        photo = *panel.m_photoView.m_buffer;
        colourView = *panel.m_colorView.m_buffer;
        map = view.State().ColorMap();
        Key(view, Qt::Key_S, Qt::ControlModifier);
        status = view.StatusText();
    });

    const std::vector<std::string> files = pictures.Files();
    ASSERT_EQ(files.size(), 2u);
    // "-" sorts before ".": the map's name comes first.
    const std::string& picture = files[1];
    const std::string& mapFile = files[0];
    // Drops the four characters of ".png" and adds the map's ending, so the two files share one
    // time stamp.
    EXPECT_EQ(mapFile, picture.substr(0, picture.size() - 4) + "-map.png");
    EXPECT_NE(status.find("Saved " + picture + " and " + mapFile), std::string::npos) << status;

    // The panel drew its crosshair into its own picture after the tick decoded it; the file has none.
    int x = 0;
    int y = 0;
    // The centre comes in map cells, and a cell is two pixels wide and high. The crosshair
    // therefore lies on picture row 2 * y and column 2 * x.
    ASSERT_GT(FindCentroid(map, 3, x, y), 25) << "the ball should be in view";
    const QImage saved = ReadPng(pictures.Snapshots() / picture);
    ASSERT_EQ(saved.size(), QSize(kPictureWidth, kPictureHeight));
    int crosshairDiffers = 0;
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column) {
            // The crosshair's row and column are left out of the exact comparison and counted.
            // Everywhere else the file and the panel's picture must agree.
            if (row == 2 * y || column == 2 * x)
                crosshairDiffers += PixelOf(saved, column, row) != PixelOf(photo, column, row);
            else
                ASSERT_EQ(PixelOf(saved, column, row), PixelOf(photo, column, row)) << column << ", " << row;
        }
    // At least one pixel under the crosshair must differ, or the file would have been made from
    // the picture that was drawn on.
    EXPECT_GT(crosshairDiffers, 0);

    const QImage savedMap = ReadPng(pictures.Snapshots() / mapFile);
    ASSERT_EQ(savedMap.size(), QSize(kMapWidth, kMapHeight));
    for (int row = 0; row < kMapHeight; ++row)
        for (int column = 0; column < kMapWidth; ++column) {
            // The colour view is stored from the bottom up, so the first row of the file is row 71
            // of the buffer.
            const std::uint8_t* at =
                colourView.data() + (kMapHeight - 1 - row) * kColorPictureRowBytes + 3 * column;
            ASSERT_EQ(PixelOf(savedMap, column, row), (Bgr{at[0], at[1], at[2]})) << column << ", " << row;
        }
}

TEST(ViewWindow, ASnapshotOfTheSimplePanelIsItsDecodedPictureByteForByte) {
    PicturesFolder pictures;
    PanelHarness harness;
    CSimpleDlg panel;
    PhotoBuffer decoded{};
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        RunTicks(panel, 1);
        decoded = *panel.m_photoView.m_buffer;
        Key(*panel.ViewWindow(), Qt::Key_S, Qt::ControlModifier);
    });
    const std::vector<std::string> files = pictures.Files();
    // The Soccer panel writes two files for the same keys.
    ASSERT_EQ(files.size(), 1u) << "no map in the Simple panel";
    const QImage saved = ReadPng(pictures.Snapshots() / files[0]);
    ASSERT_EQ(saved.size(), QSize(kPictureWidth, kPictureHeight));
    PhotoBuffer fromFile{};
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column) {
            const Bgr pixel = PixelOf(saved, column, row);
            // Puts the file's rows back from the bottom up and its channels back to blue first, so
            // that the whole buffer can be compared in one step.
            std::uint8_t* at = fromFile.data() + (kPictureHeight - 1 - row) * kPictureRowBytes + 3 * column;
            at[0] = static_cast<std::uint8_t>(pixel.blue);
            at[1] = static_cast<std::uint8_t>(pixel.green);
            at[2] = static_cast<std::uint8_t>(pixel.red);
        }
    EXPECT_TRUE(fromFile == decoded);
}

TEST(ViewWindow, ASnapshotThatCannotBeWrittenSaysWhyAndTheNextOneIsWritten) {
    PicturesFolder pictures;
    // The parent folder has to exist before the file can be put in the place of the snapshot
    // folder.
    std::filesystem::create_directories(pictures.Snapshots().parent_path());
    // A file of that name makes creating the folder fail whatever rights the user has, so the test
    // also holds for root.
    std::ofstream(pictures.Snapshots()) << "a file where the folder would go";
    PanelHarness harness;
    CSimpleDlg panel;
    std::string failed;
    std::string saved;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        RunTicks(panel, 1);
        Key(view, Qt::Key_S, Qt::ControlModifier);
        failed = view.StatusText();
        // With the file gone the folder can be made, and the same window must recover without
        // being opened again.
        std::filesystem::remove(pictures.Snapshots());
        RunTicks(panel, 1);
        Key(view, Qt::Key_S, Qt::ControlModifier);
        saved = view.StatusText();
    });
    EXPECT_NE(failed.find("Not saved: cannot make the folder " + pictures.Snapshots().string()),
              std::string::npos)
        << failed;
    // The line still begins with the readouts; the message comes after them and does not replace
    // them.
    EXPECT_EQ(failed.rfind("Live", 0), 0u) << "the readouts go on";
    ASSERT_EQ(pictures.Files().size(), 1u);
    EXPECT_NE(saved.find("Saved " + pictures.Files()[0]), std::string::npos) << saved;
}

TEST(ViewWindow, TheStatusGoesLiveWaitingLostLiveAsTheRobotFallsSilentIsKilledAndRestarts) {
    // Declared first and so destroyed last: the panel's ticks have this clock to read for as long
    // as the panel exists.
    TestTickClock clock;
    PanelHarness harness;
    CSimpleDlg panel;
    std::vector<std::string> states;
    int ticksBack = 0;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        // The clock moves before the tick, so the tick sees the time that has passed. The ages in
        // the status come from these steps and not from how long the test really takes.
        const auto tick = [&](Clock::duration step) {
            clock.now += step;
            RunTicks(panel, 1);
        };
        tick(250ms);
        states.push_back(view.StatusText());
        harness.sim.Pause(); // silent, still connected
        // The step of 3200 ms is the whole age of the last picture, hence the 3.2 s expected in
        // the text.
        tick(3200ms);        // the camera request gives up after its read deadline
        states.push_back(view.StatusText());
        harness.sim.Stop(); // the robot hangs up
        // The tick after the hang-up finds the connection closed, which is what turns Waiting into
        // Lost.
        tick(250ms);
        states.push_back(view.StatusText());
        harness.sim.Restart();
        // Sixteen ticks are four seconds of the test's clock. The limit ends the loop even if the
        // robot is never found again.
        while (ticksBack < 16 && view.StatusText().rfind("Live", 0) != 0) {
            tick(250ms);
            ++ticksBack;
        }
        states.push_back(view.StatusText());
    });
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[0].rfind("Live \u00b7 ", 0), 0u) << states[0];
    EXPECT_EQ(states[1].rfind("Waiting 3.2 s \u00b7 ", 0), 0u) << states[1];
    EXPECT_NE(states[1].find("round trip \u2014 \u00b7 age 3.2 s"), std::string::npos) << states[1];
    EXPECT_EQ(states[2].rfind("Lost \u2014 reconnecting \u00b7 ", 0), 0u) << states[2];
    EXPECT_EQ(states[3].rfind("Live \u00b7 ", 0), 0u) << states[3];
    EXPECT_LE(ticksBack,
              12); // about 2 s of ticks: a retry a second after the refused attempt, then the checks
}

namespace {

// Each text the status line painted, and when.
class StatusPaints final : public QObject {
  public:
    // Listens on the label itself, so the moments recorded are those of its paint events and not
    // of changes to its text.
    explicit StatusPaints(QWidget* label) : m_label(label) { label->installEventFilter(this); }
    ~StatusPaints() override { m_label->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Paint)
            paints.emplace_back(Clock::now(), m_label->property("text").toString().toStdString());
        // False passes the event on, so the label still paints itself.
        return false;
    }

    std::vector<std::pair<Clock::time_point, std::string>> paints;

  private:
    QWidget* m_label;
};

} // namespace

TEST(ViewWindow, TheStatusStopsSayingLiveASecondAfterTheLastPictureWhileATickWaitsForTheRobot) {
    // No turned clock here: the point is what is painted while real time passes inside one
    // blocking tick.
    PanelHarness harness;
    CSimpleDlg panel;
    Clock::time_point tickStarted{};
    Clock::time_point tickEnded{};
    Clock::time_point lastPicture{};
    std::vector<std::pair<Clock::time_point, std::string>> paints;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        // A window that is not yet exposed gets no paint events, and the record would stay empty.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.GetSafeHwnd()));
        RunTicks(panel, 1);
        // Taken just after the tick and so a little later than the picture really came. The ages
        // measured from it are slightly too small, never too large.
        lastPicture = Clock::now();
        ASSERT_EQ(view.StatusText().rfind("Live", 0), 0u) << view.StatusText();
        StatusPaints watch(view.GetDlgItem(kViewStatusLine)->GetSafeHwnd());
        harness.sim.Pause(); // silent, still connected: the tick waits out its read deadline
        tickStarted = Clock::now();
        RunTicks(panel, 1);
        tickEnded = Clock::now();
        // Copied out before the watcher goes at the end of this block.
        paints = watch.paints;
        harness.sim.Resume();
    });
    ASSERT_GT(tickEnded - tickStarted, 1200ms) << "the tick must wait for this test to mean anything";
    // Looks for a paint that says Waiting and happened before the tick ended, that is, while the
    // request was still waiting for the robot.
    const auto during = std::find_if(paints.begin(), paints.end(), [&](const auto& paint) {
        return paint.first < tickEnded && paint.second.starts_with("Waiting 1.");
    });
    ASSERT_NE(during, paints.end()) << "the status line was not painted while the tick waited";
    // One second of Live and 200 ms of leeway for the timer and the painting.
    EXPECT_LE(during->first - lastPicture, 1200ms);
    // No paint a second or more after the picture may still say Live, even if a right one came
    // among them.
    for (const auto& [at, text] : paints)
        EXPECT_FALSE(text.starts_with("Live") && at - lastPicture >= 1s) << text;
}

TEST(ViewWindow, RemembersItsSizeAndZoomInItsOwnSection) {
    CRemoteApp app("velkaro");
    app.SetRegistryKey(kRegistryKey);
    // A section that is already there must survive the writing of the view's own.
    WriteTestSettings("[Settings]\nIPADDR=10.0.1.7\n");
    PanelHarness harness;
    {
        // This panel is gone before the settings are read, and a new one below has to find
        // everything in them.
        CSimpleDlg panel;
        harness.Run(panel, [&](CDialog&) {
            QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
            CViewWnd& view = *panel.ViewWindow();
            Key(view, Qt::Key_4);
            // Smaller than the 704 by 576 that zoom 4 asks for, so the remembered size cannot be
            // mistaken for one worked out from the zoom.
            view.SetClientSize(600, 500);
            // Lets the resize reach the window before Escape closes it.
            QApplication::processEvents();
            Key(view, Qt::Key_Escape);
        });
    }
    const std::string settings = ReadTestSettings();
    EXPECT_NE(settings.find("[Settings]\nIPADDR=10.0.1.7\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[View]\nHeight=500\nSmooth=0\nWidth=600\nZoom=4\n"), std::string::npos)
        << settings;

    CSimpleDlg panel;
    int zoom = 0;
    CRect client;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        QApplication::processEvents();
        zoom = panel.ViewWindow()->Zoom();
        client = panel.ViewWindow()->GetClientRect();
    });
    EXPECT_EQ(zoom, 4);
    EXPECT_EQ(client, (CRect{0, 0, 600, 500}));
    // Leaves no saved size or zoom for the tests that follow.
    RemoveTestSettings();
}

TEST(ViewWindow, SendsItsDriveKeysToTheDriveOwnerAndStopsWhenItLosesTheKeyboard) {
    SimProcess sim({"--still"});
    ASSERT_TRUE(g_commandLink.CheckVersion(sim.Address()));
    // The drive state is global, so what an earlier test left held is cleared first.
    g_drive.Reset();
    CFrameWnd owner;
    ASSERT_TRUE(owner.Create("owner", nullptr, 100, 100));
    PicturesFolder pictures;
    CViewWnd view(g_commandLog, g_drive);
    // Opened without a picture, so that the snapshot further down has nothing to save and its
    // message can be checked.
    view.Open(owner, "10.0.1.100", std::nullopt, {});
    QWidget* widget = view.GetSafeHwnd();

    // The first press starts the walk. The release and press marked as repeats send nothing, and
    // the real release stops it.
    PressKey(widget, Qt::Key_W);
    ReleaseKey(widget, Qt::Key_W, true); // the keyboard's repeat: a release and a press, both flagged
    PressKey(widget, Qt::Key_W, true);
    ReleaseKey(widget, Qt::Key_W);
    // X stops on its press; its release sends nothing, so there is one stop text for it and not
    // two.
    PressKey(widget, Qt::Key_X);
    ReleaseKey(widget, Qt::Key_X);
    // A digit sets the zoom and is no drive key, so no text comes of it.
    PressKey(widget, Qt::Key_2);
    ReleaseKey(widget, Qt::Key_2);
    PressKey(widget, Qt::Key_S, false, Qt::ControlModifier); // a snapshot, not a walk
    ReleaseKey(widget, Qt::Key_S);
    // D turns with a negative angle. The window losing the keyboard stops the turn, and the
    // release that follows must not send a second stop.
    PressKey(widget, Qt::Key_D);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(widget, &deactivate);
    ReleaseKey(widget, Qt::Key_D); // spent by the lost focus
    // Lying down is the marker text that ends the list, so anything sent wrongly before it would
    // be seen.
    g_drive.Pose(DriveSource::Desktop("test"), Posture::Lie);

    // In order: W pressed, W released, X, D pressed, the lost focus, the marker.
    EXPECT_EQ(MotionsUntilMarker(sim),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK",
                                        "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:TURN:-10000",
                                        "PLAY:ACTION:STOP_WALK", kMarkerText}));
    EXPECT_EQ(view.Zoom(), 2);
    EXPECT_NE(view.StatusText().find("Not saved: no picture yet"), std::string::npos) << view.StatusText();
    g_commandLink.Close();
}

TEST(ViewWindow, KeysHeldInTheViewDriveThePanelsRobot) {
    PanelHarness harness;
    CSimpleDlg panel;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        QWidget* view = panel.ViewWindow()->GetSafeHwnd();
        PressKey(view, Qt::Key_W);
        // The keyboard's repeat of a key already held adds no text: four are expected for five key
        // events.
        PressKey(view, Qt::Key_W, true);
        // A pressed while W is held turns the robot, and letting go of A goes back to the walk,
        // since W is still down.
        PressKey(view, Qt::Key_A);
        ReleaseKey(view, Qt::Key_A);
        ReleaseKey(view, Qt::Key_W);
    });
    EXPECT_EQ(harness.Commands(4),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:10000",
                                        "PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK"}));
}

// ---- Recording from the view window ----

namespace {

// Points the videos directory at a folder of the test and lists the recordings in it.
class VideosFolder : public DesktopFolder {
  public:
    VideosFolder() : DesktopFolder("XDG_VIDEOS_DIR") {}
    std::vector<std::filesystem::path> Recordings() const {
        std::vector<std::filesystem::path> files;
        for (const std::string& name : Files())
            if (name.ends_with(".mkv"))
                files.push_back(Velkaro() / name);
        return files;
    }
};

constexpr auto kTick = std::chrono::milliseconds(kPanelTickMs);

// The panel's ticks on a clock the test turns, the stand-in robot's (--still) turned as far before each, so
// that its sound accrues as it would; with audio on, the test output plays each tick's sound at once.
class TurnedTicks : public TestTickClock {
  public:
    void Run(CDialog& panel, int count, ManualWaveOut* output = nullptr) {
        for (int i = 0; i < count; ++i) {
            // The test's clock and the robot's move by the same step before the panel ticks, so
            // sound and pictures stay on one time line.
            now += kTick;
            ASSERT_TRUE(g_commandLink.SendText(("SIM:STEP:" + std::to_string(kTick.count())).c_str()));
            g_commandLink.QueryVariable("Wait"); // a round trip: the step has been carried out
            RunTicks(panel, 1);
            if (output != nullptr)
                output->FinishAll();
        }
    }
};

void CtrlR(CWnd& view) {
    Key(view, Qt::Key_R, Qt::ControlModifier);
}

// Mean difference per byte along one row of the camera picture, between the recorded picture and a picture.
double RowDifference(const std::vector<std::uint8_t>& recorded, const PhotoBuffer& picture, int row) {
    double sum = 0;
    for (int x = 0; x < kPictureWidth; ++x) {
        const Bgr shown = PixelOf(picture, x, row);
        // The recorded picture is twice as wide and high as the camera's and runs from the top.
        // This takes the upper left of the four pixels made from one.
        const std::uint8_t* at = recorded.data() + (2 * row * kRecordedWidth + 2 * x) * 3;
        sum += std::abs(at[0] - shown.blue) + std::abs(at[1] - shown.green) + std::abs(at[2] - shown.red);
    }
    // Three channels for each of 176 pixels, so the sum is divided by 528.
    return sum / (3 * kPictureWidth);
}

// Until the encoder's thread has written the pictures pushed, or failed.
void WaitForTheEncoder(const CRecorder& recorder, std::int64_t pushed) {
    // The limit of ten seconds turns an encoder that hangs into a failed check instead of a test
    // that never ends.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Also leaves when recording has stopped by itself, since then the number of pictures may
    // never be reached.
    while (recorder.Status().recording && recorder.Status().pictures < pushed &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

// Until the worker has completed the file of a stopped recording.
void WaitUntilSaved(const CRecorder& recorder) {
    // Limited like the wait above. On running out it just returns, and the checks that follow find
    // the file unfinished.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recorder.Status().finishing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

// Ctrl+R's stop as the view's ticks see it: what the status line says once the file is complete.
std::string StopAndSave(CViewRecording& recording) {
    recording.Stop();
    // The text that names the file comes from a tick after the file is complete, so the wait has
    // to lie between Stop and EndTick.
    WaitUntilSaved(recording.Recorder());
    return recording.EndTick();
}

std::vector<std::int16_t> Samples(const std::vector<std::vector<std::uint8_t>>& buffers, std::size_t from) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = from; i < buffers.size(); ++i) {
        const std::size_t at = samples.size();
        // Two bytes make one sample, and each buffer must hold whole samples, as its full length
        // in bytes is copied into the room made here. Copying avoids reading 16-bit values from
        // bytes that need not be aligned for them.
        samples.resize(at + buffers[i].size() / 2);
        std::memcpy(samples.data() + at, buffers[i].data(), buffers[i].size());
    }
    return samples;
}

} // namespace

TEST(ViewRecording, ATickWhileRecordingWithSoundAllocatesNothing) {
    // Declared before the recording, so the folder is still there when the recorder goes.
    QTemporaryDir folder;
    Clock::time_point now{};
    // The recording reads the test's own time, so its length is set exactly by moving now.
    CViewRecording recording([&now] { return now; });
    ASSERT_TRUE(recording.Start(folder.path().toStdString(), true)) << recording.Failure();
    static PhotoBuffer picture{};
    static std::array<std::uint8_t, kAudioPcmSize * 8> pcm{};
    CStatusLine line;
    {
        // The count covers this block alone. Starting before it and stopping after it are free to
        // allocate.
        const AllocationCount allocations;
        for (int tick = 1; tick <= 40; ++tick) { // the queue fills: dropping allocates nothing either
            now += kTick;
            recording.TakePicture(picture);
            recording.TakeSound(pcm);
            recording.EndTick();
            line.Clear();
            recording.AddStatus(line);
        }
        EXPECT_EQ(allocations.Count(), 0);
    }
    // Forty ticks of 250 ms are ten seconds.
    EXPECT_EQ(std::string(line.Text()).rfind("REC 00:10 \u00b7 ", 0), 0u) << line.Text();
    EXPECT_NE(StopAndSave(recording).find(", 00:10, "), std::string::npos);
}

TEST(ViewRecording, TheStatusCountsHoursAndPicturesDropped) {
    QTemporaryDir folder;
    Clock::time_point now{};
    CViewRecording recording([&now] { return now; });
    ASSERT_TRUE(recording.Start(folder.path().toStdString(), false)) << recording.Failure();
    static PhotoBuffer picture{};
    // All at once: more than the queue holds before the encoder takes the first.
    for (std::size_t i = 0; i < 4 * kPictureSlots; ++i)
        recording.TakePicture(picture);
    // One jump of the clock is enough to pass the hour, which adds a field without a leading zero:
    // 1:02:03.
    now += 1h + 2min + 3s;
    CStatusLine line;
    recording.AddStatus(line);
    // Read after the last picture was pushed, so the number should still hold in the two texts
    // checked below.
    const std::int64_t dropped = recording.Recorder().Status().picturesDropped;
    // Without a dropped picture the line would have nothing to say about them, and the checks on
    // its end would mean nothing.
    ASSERT_GT(dropped, 0);
    const std::string status = line.Text(); // the size in between grows as the encoder writes
    EXPECT_EQ(status.rfind("REC 1:02:03 \u00b7 ", 0), 0u) << status;
    EXPECT_TRUE(status.ends_with(" kB \u00b7 " + std::to_string(dropped) + " pictures dropped")) << status;
    const std::string note = StopAndSave(recording);
    EXPECT_EQ(note.rfind("Recorded velkaro-", 0), 0u) << note;
    EXPECT_NE(note.find(".mkv, 1:02:03, "), std::string::npos) << note;
    EXPECT_NE(note.find(" kB, " + std::to_string(dropped) + " pictures dropped"), std::string::npos) << note;
    line.Clear();
    recording.AddStatus(line);
    // Once stopped, the recording adds nothing to the status line.
    EXPECT_STREQ(line.Text(), "");
}

TEST(ViewRecording, CtrlRRecordsThePicturesAsDecodedAndTheSoundPlayedUntilCtrlRAgain) {
    // Twelve ticks of 250 ms, three seconds: the 00:03 expected in the texts.
    constexpr int kTicks = 12;
    VideosFolder videos;
    ManualWaveOut output;
    ASSERT_TRUE(AudioOpen());
    PanelHarness harness;
    CSoccerDlg panel;
    TurnedTicks ticks;
    std::vector<std::string> states;
    PhotoBuffer first{}, last{}, drawnOn{};
    std::size_t playedBefore = 0, playedAtStop = 0;
    std::string shown, tip;
    int shownWidth = 0, labelWidth = 0;
    int crosshairRow = -1;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        // Two ticks first, so that pictures and sound are already coming when the recording
        // starts.
        ticks.Run(panel, 2, &output);
        CtrlR(view);
        states.push_back(view.StatusText());
        // Splits the sound that was played before the start from what must be in the file.
        playedBefore = output.Written().size();
        for (int tick = 1; tick <= kTicks; ++tick) {
            // Keeps the view's picture after the first tick and after the latest one. These are
            // compared with the first and last pictures decoded from the file.
            ticks.Run(panel, 1, &output);
            (tick == 1 ? first : last) = view.State().Picture();
            if (tick == kTicks / 2)
                Key(view, Qt::Key_4); // whatever the zoom
        }
        // The panel's own picture, with the crosshair in it, kept to show below that it is not the
        // one recorded.
        drawnOn = *panel.m_photoView.m_buffer;
        int x = 0;
        if (FindCentroid(view.State().ColorMap(), 3, x, crosshairRow) > 25)
            crosshairRow *= 2;
        states.push_back(view.StatusText());
        CWnd* label = view.GetDlgItem(kViewStatusLine);
        shown = label->GetWindowText();
        tip = label->GetSafeHwnd()->toolTip().toStdString();
        shownWidth = label->TextWidth(shown);
        labelWidth = label->GetClientRect().Width();
        // A part of a tick, so the length of 3.1 s can only come from the moment of the stop and
        // not from the last tick.
        ticks.now += 100ms;
        CtrlR(view);
        // Taken before any tick has run, when REC must already be gone.
        states.push_back(view.StatusText());
        playedAtStop = output.Written().size();
        WaitUntilSaved(view.Recording().Recorder());
        // The tick that follows the completed file puts its name on the status line.
        ticks.Run(panel, 1, &output);
        states.push_back(view.StatusText());
    });
    std::vector<std::vector<std::uint8_t>> played = output.Written();
    AudioClose();
    // Cuts off the sound of the tick that ran after the stop, which is not in the file.
    played.resize(playedAtStop);

    ASSERT_EQ(states.size(), 4u);
    // First on the line, where the narrowest window still shows it.
    EXPECT_EQ(states[0].rfind("REC 00:00 \u00b7 ", 0), 0u) << states[0];
    EXPECT_EQ(states[1].rfind("REC 00:03 \u00b7 ", 0), 0u) << states[1];
    EXPECT_NE(states[1].find(" kB \u00b7 Live \u00b7 "), std::string::npos) << states[1]; // the file's size
    // On the label, at the window's width: REC and the size whole, the rest cut to fit, all of it in the tip.
    EXPECT_EQ(tip, states[1]);
    // Everything up to and including " kB" must be on the label uncut.
    EXPECT_EQ(shown.rfind(states[1].substr(0, states[1].find(" kB") + 3), 0), 0u) << shown;
    EXPECT_LE(shownWidth, labelWidth) << shown;
    const std::vector<std::filesystem::path> files = videos.Recordings();
    ASSERT_EQ(files.size(), 1u);
    // Ctrl+R returns at once; the file is completed on the recorder's thread, then named.
    EXPECT_EQ(states[2].find("REC"), std::string::npos) << states[2];
    EXPECT_EQ(states[3].rfind("Live", 0), 0u) << states[3];
    EXPECT_NE(states[3].find("\nRecorded " + files[0].filename().string() + ", 00:03, "), std::string::npos)
        << states[3];
    EXPECT_TRUE(harness.boxes.empty());

    const std::optional<Recording> read = ReadRecording(files[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->streams, 2);
    EXPECT_EQ(read->videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(read->soundCodec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(read->sampleRate, kAudioSampleRate);
    EXPECT_EQ(read->channels, 2);
    // 12 * 250 ms + 100 ms = 3.1 s.
    const double length = std::chrono::duration<double>(kTicks * kTick + 100ms).count();
    EXPECT_NEAR(read->seconds, length, 0.05);
    EXPECT_EQ(read->pictures, kTicks + 1); // and the last again at the stop
    for (auto [decoded, pushed] : {std::pair{&read->first, &first}, std::pair{&read->last, &last}}) {
        // The coding loses a little, so a small mean difference is allowed. The same picture
        // flipped or with its channels swapped must be much further off: a difference of 2 asks
        // for more than 13 there. A picture recorded upside down or in wrong colours thus cannot
        // pass.
        const double difference = MeanDifference(*decoded, *pushed, Reading::AsPushed);
        EXPECT_LT(difference, 3.0);
        EXPECT_GT(MeanDifference(*decoded, *pushed, Reading::Flipped), 4 * difference + 5);
        EXPECT_GT(MeanDifference(*decoded, *pushed, Reading::Swapped), 4 * difference + 5);
    }
    // The crosshair the panel drew into its own picture after the tick is not in the recording.
    ASSERT_GE(crosshairRow, 0) << "the ball should be in view";
    // The row of the crosshair must be near the picture before the drawing and far from the one
    // after it. The first check alone would also pass with a crosshair too faint to matter.
    EXPECT_LT(RowDifference(read->last, last, crosshairRow), 5.0);
    EXPECT_GT(RowDifference(read->last, drawnOn, crosshairRow), 20.0);

    // The sound played is in the file as it was played, and as long as the recording. The first tick's may
    // have begun before the start, so it is left out of the comparison.
    const auto pairs = static_cast<double>(read->sound.size() / 2);
    EXPECT_NEAR(pairs / kAudioSampleRate, length, 0.05);
    // Eight buffers of 32 ms cover the 250 ms of the first tick.
    const std::vector<std::int16_t> sound = Samples(played, playedBefore + 8);
    // More than a second of stereo has to remain, or finding it in the file would say little.
    ASSERT_GT(sound.size(), 2u * kAudioSampleRate);
    const std::optional<std::size_t> at = FindLastPairs(read->sound, sound);
    ASSERT_TRUE(at) << "the played sound is not in the file";
    // Where the match begins plus its length, in pairs, divided by the rate, gives the second at
    // which the sound ends.
    const double ends = static_cast<double>(*at + sound.size() / 2) / kAudioSampleRate;
    // Three seconds, the last tick, and not 3.1: no tick brought sound in the 100 ms before the
    // stop.
    EXPECT_NEAR(ends, std::chrono::duration<double>(kTicks * kTick).count(), 0.05);
}

namespace {

// The ways a recording ends without a second Ctrl+R.
enum class Ending { Exit, StopSignal, ViewClosed };

struct EndingCase {
    const char* name;
    int panel; // the pick dialog's button
    Ending ending;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordingEnds : public testing::TestWithParam<EndingCase> {};

} // namespace

TEST_P(RecordingEnds, WithACompleteFile) {
    constexpr int kTicks = 6;
    VideosFolder videos;
    PanelHarness harness;
    CWinApp app("velkaro");
    // Held by pointer, so the kind can be chosen by the case and the panel destroyed before the
    // file is read.
    std::unique_ptr<CPanelDlg> panel;
    switch (GetParam().panel) {
    case pick::kSimple:
        panel = std::make_unique<CSimpleDlg>();
        break;
    case pick::kSoccer:
        panel = std::make_unique<CSoccerDlg>();
        break;
    default:
        panel = std::make_unique<CComplexDlg>();
    }
    TurnedTicks ticks;
    std::size_t filesBeforeTheEnd = 0;
    std::string status;
    harness.Run(*panel, [&](CDialog&) {
        QTest::keyClick(panel->GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel->ViewWindow();
        CtrlR(view);
        ticks.Run(*panel, kTicks);
        // 6 * 250 ms + 100 ms = 1.6 s, the length expected in the file. The part of a tick shows
        // that the end is taken from the clock.
        ticks.now += 100ms;
        // The file is there under its final name while still being written, and the ending must
        // neither add nor remove one.
        filesBeforeTheEnd = videos.Recordings().size();
        switch (GetParam().ending) {
        case Ending::Exit:
            ClickControl(*panel, panel::kExit);
            break;
        case Ending::StopSignal:
            app.EndModalLoops(); // what SIGTERM and SIGINT come to on the UI thread
            break;
        case Ending::ViewClosed:
            // Closing the view ends the recording while the panel runs on. The window is then
            // opened again to read the message about the saved file.
            Key(view, Qt::Key_Escape);
            ticks.Run(*panel, 1); // the panel goes on
            QTest::keyClick(panel->GetSafeHwnd(), Qt::Key_F2);
            WaitUntilSaved(view.Recording().Recorder());
            ticks.Run(*panel, 1);
            status = view.StatusText();
            break;
        }
    });
    // The file is completed on the recorder's thread by the time the panel, and its view, are gone: before
    // the program's end.
    panel.reset();
    ASSERT_EQ(filesBeforeTheEnd, 1u);
    const std::vector<std::filesystem::path> files = videos.Recordings();
    ASSERT_EQ(files.size(), 1u);
    const std::optional<Recording> read = ReadRecording(files[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->streams, 1) << "no sound without audio";
    // Only a finished Matroska file states its length.
    EXPECT_NEAR(read->seconds, std::chrono::duration<double>(kTicks * kTick + 100ms).count(), 0.05);
    // One picture for each of the six ticks and the last one again at the end, which makes seven.
    EXPECT_EQ(read->pictures, kTicks + 1);
    if (GetParam().ending == Ending::ViewClosed) {
        EXPECT_EQ(status.find("REC"), std::string::npos) << status;
        EXPECT_NE(status.find("Recorded " + files[0].filename().string()), std::string::npos) << status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ViewRecording, RecordingEnds,
    testing::Values(EndingCase{"ExitInTheSimplePanel", pick::kSimple, Ending::Exit},
                    EndingCase{"StopSignalInTheComplexPanel", pick::kComplex, Ending::StopSignal},
                    EndingCase{"ViewClosedInTheSoccerPanel", pick::kSoccer, Ending::ViewClosed}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

namespace {

// One fault keeps the recording from starting, the other stops it while it runs.
enum class WriteFault { ReadOnlyFolder, DiskFull };

struct FailureCase {
    const char* name;
    WriteFault fault;
    const char* reason; // in the status line, after the file or folder
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordingFails : public testing::TestWithParam<FailureCase> {};

} // namespace

TEST_P(RecordingFails, SaysWhyInTheStatusLineAndThePanelGoesOn) {
    VideosFolder videos;
    // Read and enter but no write, so the recordings' folder cannot be made inside it.
    if (GetParam().fault == WriteFault::ReadOnlyFolder)
        std::filesystem::permissions(
            videos.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    PanelHarness harness;
    CSimpleDlg panel;
    TurnedTicks ticks;
    std::string failed, after;
    int ticksToFail = 0;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        ticks.Run(panel, 1);
        if (GetParam().fault == WriteFault::ReadOnlyFolder) {
            // Permissions do not hold root back, so the attempt is made as another user while this
            // object lives.
            NotRoot user;
            CtrlR(view);
        } else {
            // A robot turning, so that the file grows; once it has started, no more room. FFmpeg writes
            // in blocks of a few hundred kilobytes, which a turn fills in a minute of ticks.
            ClickControl(panel, panel::kLeft);
            CtrlR(view);
            // The recording has to be running before the limit is set, or this would be another
            // failure to start.
            ASSERT_TRUE(view.Recording().Recording()) << view.StatusText();
            // Set after the file is open, so the next block written to it is the one that fails.
            const FileSizeLimit limit(0);
            // At most 800 ticks, 200 s of the robot's time, so a recording that never fails still
            // ends the loop.
            while (view.Recording().Recording() && ticksToFail < 800) {
                ticks.Run(panel, 1);
                // Lets the encoder catch up after each tick. Pictures dropped from a full queue
                // would not make the file grow.
                WaitForTheEncoder(view.Recording().Recorder(), ++ticksToFail);
            }
            WaitUntilSaved(view.Recording().Recorder());
            // The failure shows up on the recorder's side first; a tick brings it to the status
            // line.
            ticks.Run(panel, 1);
        }
        failed = view.StatusText();
        // Two more ticks must bring the live readouts back without pushing the message out.
        ticks.Run(panel, 2);
        after = view.StatusText();
    });
    // The write permission is given back, so that the folder can be cleared away after the test.
    std::filesystem::permissions(videos.Path(), std::filesystem::perms::owner_all);

    // A start that fails names the folder, a write that fails names the file, whose name is
    // checked up to its fixed beginning.
    const std::string where = GetParam().fault == WriteFault::ReadOnlyFolder
                                  ? "Cannot create the folder " + videos.Velkaro().string()
                                  : "Cannot write " + videos.Velkaro().string() + "/velkaro-";
    EXPECT_NE(failed.find("\nRecording failed: " + where), std::string::npos) << failed;
    EXPECT_NE(failed.find(GetParam().reason), std::string::npos) << failed;
    EXPECT_EQ(failed.find("REC"), std::string::npos) << failed;
    EXPECT_EQ(after.rfind("Live \u00b7 ", 0), 0u) << after;
    EXPECT_NE(after.find("Recording failed: "), std::string::npos) << "kept until the next Ctrl+R";
    EXPECT_TRUE(harness.boxes.empty());
}

// The reasons are the system's own words. The second is "File too large" because a limit on the
// file's size, and no full disk, stops the write.
INSTANTIATE_TEST_SUITE_P(
    ViewRecording, RecordingFails,
    testing::Values(FailureCase{"ReadOnlyFolder", WriteFault::ReadOnlyFolder, "Permission denied"},
                    FailureCase{"DiskFull", WriteFault::DiskFull, "File too large"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
