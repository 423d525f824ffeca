// SPDX-License-Identifier: MIT
// The image views as pixels on the screen: grabbed offscreen from a panel template's sunken statics.
#include "res/ResourceIds.h"
#include "vision/CameraFrame.h"
#include "vision/ColorLevelGraph.h"
#include "vision/ColorView.h"
#include "vision/PhotoView.h"

#include <QFrame>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// The client area of a view, as the screen shows it.
QImage Grab(CWnd& view) {
    // Grabs the frame's contents, which leaves the sunken edge out, so pixel (0, 0) is the first
    // one of the client area. The cast relies on the view's window being a QFrame. The fixed
    // format makes pixels comparable with qRgb values.
    auto* frame = static_cast<QFrame*>(view.GetSafeHwnd());
    return frame->grab(frame->contentsRect()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A COLORREF holds red in its lowest byte, the reverse of a QRgb: 0x800000 is a blue of 128 and
// becomes qRgb(0, 0, 128).
QRgb Pixel(COLORREF colour) {
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// A frame whose planes are a pattern, so that any misplaced row or column shows.
std::vector<std::uint8_t> PatternFrame() {
    std::vector<std::uint8_t> frame(kCameraFrameSize);
    // Neighbouring bytes differ by 7, and the i / 176 term shifts each row of 176 by one more:
    // byte 176 is 1232 + 1, which leaves 209 in eight bits.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7 + i / 176);
    // Written after the loop, over the first four bytes of the pattern.
    const std::uint8_t magic[] = {0x10, 0x00, 0x01, 0x05};
    std::copy(std::begin(magic), std::end(magic), frame.begin());
    return frame;
}

// The frame must hold at least kCameraFrameSize bytes, as the span is made with that length
// whatever the vector's size.
PhotoBuffer Decoded(const std::vector<std::uint8_t>& frame) {
    PhotoBuffer picture;
    DecodeCameraFrame(picture,
                      std::span<const std::uint8_t, kCameraFrameSize>(frame.data(), kCameraFrameSize));
    return picture;
}

class ImageViews : public testing::Test {
  protected:
    ImageViews() {
        // The dialog has to exist before the views attach to its controls.
        EXPECT_TRUE(dialog.Create(IDD_COMPLEX));
        photo.Attach(dialog, panel::kPhoto);
        colour.Attach(dialog, complex::kColorView);
        graph.Attach(dialog, complex::kLevelGraph);
    }

    // Declared before the views, so it is destroyed after them.
    CDialog dialog{IDD_COMPLEX};
    CPhotoView photo;
    CColorView colour;
    CColorLevelGraph graph;
};

} // namespace

TEST_F(ImageViews, SizeTheirClientAreasToThePicture) {
    EXPECT_EQ(photo.GetClientRect(), (CRect{0, 0, 176, 144}));
    EXPECT_EQ(colour.GetClientRect(), (CRect{0, 0, 88, 72}));
    EXPECT_EQ(graph.GetClientRect(), (CRect{0, 0, 40, 32}));
    // The sunken edge stays outside the client area.
    EXPECT_GT(photo.GetWindowRect().Width(), 176);
}

TEST_F(ImageViews, PhotoShowsTheDecodedPictureOneToOne) {
    const PhotoBuffer expected = Decoded(PatternFrame());
    photo.Show(&expected);
    const QImage shown = Grab(photo);
    ASSERT_EQ(shown.size(), QSize(176, 144));
    int wrong = 0;
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 176; ++x) {
            // The picture's rows are stored from the bottom up, 528 bytes (176 times 3) each, with
            // blue first in a pixel. The top left pixel on the screen therefore starts at byte 143
            // * 528 = 75504.
            const std::uint8_t* bgr = &expected[static_cast<std::size_t>((143 - y) * 528 + x * 3)];
            // Counted instead of checked one by one, so a shifted picture gives one failure and
            // not up to 25344.
            wrong += shown.pixel(x, y) != qRgb(bgr[2], bgr[1], bgr[0]);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ImageViews, PhotoShowsThePlaceholderAfterATickWithoutAPicture) {
    const PhotoBuffer picture = Decoded(PatternFrame());
    photo.Show(&picture);
    // The picture shown before must be gone entirely, hence the four corners and the middle.
    photo.Show(nullptr);
    const QImage shown = Grab(photo);
    for (QPoint p : {QPoint(0, 0), QPoint(175, 0), QPoint(0, 143), QPoint(175, 143), QPoint(88, 72)})
        EXPECT_EQ(shown.pixel(p), Pixel(0x800000)) << p.x() << "," << p.y();
}

TEST_F(ImageViews, ColorViewIsGreyFromAttachOn) {
    const QImage shown = Grab(colour);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(shown.pixel(87, 71), qRgb(192, 192, 192));
}

TEST_F(ImageViews, ColorViewShowsMapRowZeroOnTop) {
    std::array<std::uint8_t, kColorMapSize> map{};
    map[0] = 1;            // row 0, column 0
    // The map has 88 cells a row, so this is index 6335, the last of 88 * 72. With opposite
    // corners marked, a picture turned upside down would show.
    map[71 * 88 + 87] = 2; // row 71, column 87
    colour.Clear();
    // Channel 0 paints the cell holding 1 and channel 1 the cell holding 2. The colours are
    // COLORREFs: 0x9251FF is red 255, green 0x51, blue 0x92. A cell holding 0 keeps the grey of
    // Clear.
    colour.PaintChannel(map, 0, 0x0000FF);
    colour.PaintChannel(map, 1, 0x9251FF);
    const QImage shown = Grab(colour);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(87, 71), qRgb(255, 0x51, 0x92));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(192, 192, 192));
}

TEST_F(ImageViews, LevelGraphBarsStandOnTheBottomEdge) {
    FrameHeader header{};
    // The bars take bytes 8, 9, 10, 4 and 5, in that order. The expected heights agree with level
    // * 32 / 255 rounded down: 255 gives 32, 8 gives 1, 7 gives 0 and 128 gives 16.
    header[8] = 255; // bar 0: full height
    header[9] = 8;   // bar 1: one pixel
    header[10] = 7;  // bar 2: nothing visible
    header[4] = 0;   // bar 3: none
    header[5] = 128; // bar 4: 16 pixels
    header[7] = 255; // not a level
    header[11] = 255;
    graph.SetLevels(header);
    const QImage shown = Grab(graph);
    const QRgb grey = qRgb(192, 192, 192);
    // Counts the pixels of one colour in a column but not where they stand, so the one-pixel bar
    // is also checked at the bottom row, 31. Bars begin every 7 columns and the first covers
    // columns 0 to 4.
    auto columnHeight = [&](int x, QRgb colour) {
        int height = 0;
        for (int y = 0; y < 32; ++y)
            height += shown.pixel(x, y) == colour;
        return height;
    };
    EXPECT_EQ(columnHeight(0, qRgb(255, 0, 0)), 32);
    EXPECT_EQ(columnHeight(4, qRgb(255, 0, 0)), 32);
    EXPECT_EQ(columnHeight(5, grey), 32); // gap between bars
    EXPECT_EQ(columnHeight(7, qRgb(255, 0x51, 0x92)), 1);
    EXPECT_EQ(shown.pixel(7, 31), qRgb(255, 0x51, 0x92));
    EXPECT_EQ(columnHeight(14, grey), 32);
    EXPECT_EQ(columnHeight(21, grey), 32);
    EXPECT_EQ(columnHeight(28, qRgb(0x97, 0xFF, 0x36)), 16);
    EXPECT_EQ(columnHeight(39, grey), 32);
}

TEST_F(ImageViews, APictureInALargerClientIsCentred) {
    const PhotoBuffer picture = Decoded(PatternFrame());
    photo.Show(&picture);
    const QImage before = Grab(photo);
    // Widens the window by 3, edge included, so the client grows from 176 to 179. Half of the 3
    // spare columns, rounded down, puts the picture one column to the right.
    photo.SetWindowPos(nullptr, 0, 0, photo.GetWindowRect().Width() + 3, photo.GetWindowRect().Height(),
                       SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(photo.GetClientRect().Width(), 179);
    const QImage after = Grab(photo);
    for (int x : {0, 50, 175})
        EXPECT_EQ(after.pixel(x + 1, 10), before.pixel(x, 10)) << x;
}
