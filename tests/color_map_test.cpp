// SPDX-License-Identifier: MIT
// Colour-detection map operations checked on the buffers' bytes: painting channels into the colour picture,
// the centroid, and the crosshair, with every buffer against the end of its allocation.
#include "tests/support/PageEndBuffer.h"
#include "vision/ColorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Holds the three bytes of a pixel in memory order. The defaulted comparison needs all three to
// match.
struct Bgr {
    int blue, green, red;
    bool operator==(const Bgr&) const = default;
};

constexpr Bgr kGrey = {0xC0, 0xC0, 0xC0};

// The highest of the three colour bytes is stored first, so 0x9251FF lies in memory as 0x92, 0x51,
// 0xFF and 0x0000FF is pure red.
Bgr BytesOf(std::uint32_t colour) {
    return {static_cast<int>(colour >> 16 & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
            static_cast<int>(colour & 0xFF)};
}

// Map pixels are addressed from the top-left; memory rows of a picture count from the bottom.
Bgr ColourPixel(const PageEndBuffer& picture, int mapRow, int column) {
    // The picture has 72 rows of 264 bytes, so map row 0 starts at byte 71 * 264 = 18744 and map
    // row 71 at byte 0.
    const auto at = static_cast<std::size_t>((kMapHeight - 1 - mapRow) * kColorPictureRowBytes + 3 * column);
    return {picture.Bytes()[at], picture.Bytes()[at + 1], picture.Bytes()[at + 2]};
}

// Each bit of the byte stands for one channel: 0x02 marks the pixel for channel 1, and 0x03 for
// channels 0 and 1.
struct MapPixel {
    int row, column;
    std::uint8_t bits;
};

// The map itself is stored top row first, unlike the pictures. If a pixel is listed twice, the
// later bits replace the earlier ones and are not merged with them.
PageEndBuffer MapWith(const std::vector<MapPixel>& pixels) {
    PageEndBuffer map(kColorMapSize);
    std::ranges::fill(map.Bytes(), 0);
    for (const MapPixel& p : pixels)
        map.Bytes()[static_cast<std::size_t>(p.row * kMapWidth + p.column)] = p.bits;
    return map;
}

PageEndBuffer ClearedPicture() {
    PageEndBuffer picture(kColorPictureBytes);
    // Starting from a value other than the grey makes a byte that ClearColorPicture misses stand
    // out.
    std::ranges::fill(picture.Bytes(), 0x5A);
    ClearColorPicture(picture.Fixed<kColorPictureBytes>());
    EXPECT_TRUE(picture.FrontIntact());
    return picture;
}

// Paints over what the picture already shows, so repeated calls build up layers.
void Paint(const PageEndBuffer& picture, const PageEndBuffer& map, int channel, std::uint32_t colour) {
    PaintMapChannel(picture.Fixed<kColorPictureBytes>(), map.Fixed<kColorMapSize>(), channel, colour);
    EXPECT_TRUE(picture.FrontIntact()) << "channel " << channel;
}

// The map pixels, top-left addressed, whose colour is not grey.
std::vector<std::pair<int, int>> PaintedPixels(const PageEndBuffer& picture) {
    // A pixel painted in exactly the background grey would not be found, so callers have to use
    // other colours. The list comes out row by row, which lets tests compare it with a fixed list.
    std::vector<std::pair<int, int>> painted;
    for (int row = 0; row < kMapHeight; ++row)
        for (int column = 0; column < kMapWidth; ++column)
            if (ColourPixel(picture, row, column) != kGrey)
                painted.emplace_back(row, column);
    return painted;
}

TEST(ColorMap, ClearMakesEveryByteGrey) {
    const PageEndBuffer picture = ClearedPicture();
    EXPECT_TRUE(std::ranges::all_of(picture.Bytes(), [](std::uint8_t b) { return b == 0xC0; }));
}

TEST(ColorMap, AnEmptyMapPaintsNothing) {
    const PageEndBuffer picture = ClearedPicture();
    const PageEndBuffer map = MapWith({});
    for (int channel = 0; channel < kMapChannels; ++channel)
        Paint(picture, map, channel, 0x123456);
    EXPECT_TRUE(PaintedPixels(picture).empty());
}

// The corners show both directions at once: rows are flipped between map and picture, columns are
// not.
TEST(ColorMap, ASinglePixelAtEachCornerLandsInItsBytes) {
    struct Corner {
        const char* name;
        int row, column;
        std::size_t firstByte; // of the pixel in the colour picture
    };
    const Corner corners[] = {
        {"top left", 0, 0, 18744},
        {"top right", 0, 87, 18744 + 3 * 87},
        {"bottom left", 71, 0, 0},
        {"bottom right", 71, 87, 3 * 87},
    };
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.name);
        const PageEndBuffer picture = ClearedPicture();
        Paint(picture, MapWith({{corner.row, corner.column, 0x02}}), 1, kChannelColours[1]);
        const auto bytes = picture.Bytes();
        EXPECT_EQ(bytes[corner.firstByte], 0x92);
        EXPECT_EQ(bytes[corner.firstByte + 1], 0x51);
        EXPECT_EQ(bytes[corner.firstByte + 2], 0xFF);
        // None of the three painted bytes is 0xC0, so this count proves that exactly one pixel
        // changed.
        EXPECT_EQ(std::ranges::count(bytes, 0xC0), kColorPictureBytes - 3);
    }
}

TEST(ColorMap, MapRowZeroPaintsTheLastRowInMemory) {
    std::vector<MapPixel> topRow;
    for (int column = 0; column < kMapWidth; ++column)
        topRow.push_back({0, column, 0x01});
    const PageEndBuffer picture = ClearedPicture();
    Paint(picture, MapWith(topRow), 0, 0x0000FF);
    const auto bytes = picture.Bytes();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const bool painted = at >= 18744;
        // Offset 18744 is divisible by 3, so at % 3 gives the position within a pixel and 2 is the
        // red byte, the only one set in 0x0000FF.
        const std::uint8_t expected = !painted ? 0xC0 : at % 3 == 2 ? 0xFF : 0x00;
        ASSERT_EQ(bytes[at], expected) << "byte " << at;
    }
}

TEST(ColorMap, AllPixelsOfAChannel) {
    PageEndBuffer map(kColorMapSize);
    // 0x20 is bit 5 alone.
    std::ranges::fill(map.Bytes(), 0x20);
    const PageEndBuffer picture = ClearedPicture();
    Paint(picture, map, 5, kChannelColours[5]);
    for (std::size_t at = 0; at < picture.Bytes().size(); at += 3) {
        ASSERT_EQ(picture.Bytes()[at], 0x36);
        ASSERT_EQ(picture.Bytes()[at + 1], 0xFF);
        ASSERT_EQ(picture.Bytes()[at + 2], 0x97);
    }
    // Other channels of the same map find nothing.
    const PageEndBuffer other = ClearedPicture();
    Paint(other, map, 4, kChannelColours[4]);
    EXPECT_TRUE(PaintedPixels(other).empty());
}

TEST(ColorMap, PaintingOrderDecidesPixelsWithSeveralChannels) {
    // A later paint replaces an earlier one where both channels are set, so the channel painted
    // last decides the colour.
    struct OrderCase {
        const char* name;
        std::uint8_t bits;
        std::vector<int> channels; // painted in this order, each in its table colour
        Bgr shown;
    };
    // With bits 0x11, channel 4 paints first and channel 0 covers it. The six-channel order leaves
    // out 3 and 7, so pixels with only those bits stay grey, and 0xFC has neither bit 0 nor bit 1
    // for the last case to find.
    const OrderCase cases[] = {
        {"bits 0 and 4, six channels from 6 down to 0", 0x11, {6, 5, 4, 2, 1, 0}, BytesOf(0x0000FF)},
        {"bit 2 alone is black, not grey", 0x04, {6, 5, 4, 2, 1, 0}, {0, 0, 0}},
        {"bit 3 alone is never painted", 0x08, {6, 5, 4, 2, 1, 0}, kGrey},
        {"bit 7 alone is never painted", 0x80, {6, 5, 4, 2, 1, 0}, kGrey},
        {"bits 0 and 1, channel 1 painted last", 0x03, {0, 1}, BytesOf(0x9251FF)},
        {"bits 2 to 7 with channels 0 and 1 only", 0xFC, {0, 1}, kGrey},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageEndBuffer picture = ClearedPicture();
        const PageEndBuffer map = MapWith({{30, 40, c.bits}});
        for (const int channel : c.channels)
            Paint(picture, map, channel, kChannelColours[static_cast<std::size_t>(channel)]);
        EXPECT_EQ(ColourPixel(picture, 30, 40), c.shown);
        const auto painted = PaintedPixels(picture);
        // Grey cases give an empty list; in the others only the marked pixel may have changed.
        // Black counts as painted because it differs from the grey.
        EXPECT_TRUE(painted.empty() || painted == (std::vector<std::pair<int, int>>{{30, 40}}));
    }
}

TEST(ColorMap, AChannelOutsideZeroToSevenPaintsNothing) {
    PageEndBuffer map(kColorMapSize);
    std::ranges::fill(map.Bytes(), 0xFF);
    // Shifting an int by a negative count or by 32 and more is undefined in C++, and a processor
    // that uses only the low five bits of the count would treat 32 like channel 0. The map has all
    // bits set so that any such slip paints something.
    for (const int channel : {-1, 8, 31, 32, 100, INT_MIN, INT_MAX}) {
        const PageEndBuffer picture = ClearedPicture();
        Paint(picture, map, channel, 0x000000);
        EXPECT_TRUE(PaintedPixels(picture).empty()) << "channel " << channel;
    }
}

// ---- FindCentroid ----

struct CentroidCase {
    const char* name;
    std::vector<MapPixel> pixels;
    int mask;
    int count;
    int x, y; // -1 where they must stay untouched
};

TEST(FindCentroid, CasesOnSmallMaps) {
    std::vector<MapPixel> twentyFive, twentySix;
    // The first 25 pixels fill rows 10 to 14 and columns 20 to 24, so their mean is column 22, row
    // 12. The last one, at row 10, column 25, goes into the other list.
    for (int i = 0; i < 26; ++i)
        (i < 25 ? twentyFive : twentySix).push_back({10 + i % 5, 20 + i / 5, 0x02});
    // With the extra pixel the column sum is 575 and the row sum 310. Divided by 26 they are 22.1
    // and 11.9, so rounding down gives 22 and 11, while rounding to nearest would give row 12.
    twentySix.insert(twentySix.end(), twentyFive.begin(), twentyFive.end());

    // Mask 3 selects channels 0 and 1. Of mask 0x301 only 0x01 is used, and 0x7F00 has nothing in
    // its low 8 bits, so not even a byte of 0xFF matches it.
    const CentroidCase cases[] = {
        {"empty map", {}, 0xFF, 0, -1, -1},
        {"pixels only in other channels", {{5, 5, 0x04}, {6, 6, 0x80}}, 3, 0, -1, -1},
        {"single pixel, bottom right", {{71, 87, 0x01}}, 3, 1, 87, 71},
        {"single pixel, top left", {{0, 0, 0x02}}, 3, 1, 0, 0},
        {"single pixel, top right", {{0, 87, 0x01}}, 3, 1, 87, 0},
        {"single pixel, bottom left", {{71, 0, 0x01}}, 3, 1, 0, 71},
        {"columns 0 and 1 of row 0 round down", {{0, 0, 0x01}, {0, 1, 0x01}}, 3, 2, 0, 0},
        {"rows 70 and 71 round down", {{70, 86, 0x01}, {71, 87, 0x01}}, 3, 2, 86, 70},
        {"a byte with both bits counts once", {{40, 44, 0x03}}, 3, 1, 44, 40},
        {"only the mask's low 8 bits count", {{40, 44, 0x01}}, 0x301, 1, 44, 40},
        {"mask bits above 7 alone match nothing", {{40, 44, 0xFF}}, 0x7F00, 0, -1, -1},
        {"25 matching pixels", twentyFive, 3, 25, 22, 12},
        {"26 matching pixels", twentySix, 3, 26, 22, 11},
    };
    for (const CentroidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No centroid can be negative, so -1 shows whether FindCentroid left the outputs alone
        // when nothing matched.
        int x = -1;
        int y = -1;
        EXPECT_EQ(FindCentroid(MapWith(c.pixels).Fixed<kColorMapSize>(), c.mask, x, y), c.count);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(FindCentroid, EveryPixelSet) {
    // The fullest map also gives the largest sums: the columns add up to 72 * 3828 = 275616, which
    // does not fit in 16 bits.
    PageEndBuffer map(kColorMapSize);
    std::ranges::fill(map.Bytes(), 0x01);
    int x = -1;
    int y = -1;
    // Mean column 43.5 and mean row 35.5, both rounded down.
    EXPECT_EQ(FindCentroid(map.Fixed<kColorMapSize>(), 1, x, y), kColorMapSize);
    EXPECT_EQ(x, 43);
    EXPECT_EQ(y, 35);
}

TEST(FindCentroid, TheSixteenPixelsTheLinkClears) {
    // Bytes 6248 to 6263 are row 71, columns 0 to 15. FindCentroid counts them like any other pixels; it
    // is the link's clearing of those bytes that keeps them out of every centroid and every paint.
    PageEndBuffer map(kColorMapSize);
    std::ranges::fill(map.Bytes(), 0);
    std::fill_n(map.Bytes().begin() + 6248, 16, 0xFF);
    int x = -1;
    int y = -1;
    EXPECT_EQ(FindCentroid(map.Fixed<kColorMapSize>(), 3, x, y), 16);
    // The mean of columns 0 to 15 is 7.5, rounded down to 7.
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 71);

    std::fill_n(map.Bytes().begin() + 6248, 16, 0);
    // The outputs still hold the first result and have to be reset, or the checks for untouched
    // values would fail.
    x = y = -1;
    EXPECT_EQ(FindCentroid(map.Fixed<kColorMapSize>(), 0xFF, x, y), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    const PageEndBuffer picture = ClearedPicture();
    // The colour 0 is black and differs from the grey, so a painted pixel would be found.
    for (int channel = 0; channel < kMapChannels; ++channel)
        Paint(picture, map, channel, 0);
    EXPECT_TRUE(PaintedPixels(picture).empty());
}

// ---- DrawCrosshair ----

constexpr std::uint8_t kBackground = 0x3C;

// Coordinates count from the top-left of the photo, which is 176 by 144 pixels, not the smaller
// map.
PageEndBuffer PhotoWithCrosshair(int x, int y, std::uint32_t colour) {
    PageEndBuffer photo(kPictureBytes);
    std::ranges::fill(photo.Bytes(), kBackground);
    DrawCrosshair(photo.Fixed<kPictureBytes>(), x, y, colour);
    EXPECT_TRUE(photo.FrontIntact());
    return photo;
}

// Counts the pixels, by picture row from the top and column, that differ from what a crosshair at
// (x, y) should leave there; a line outside the picture is not drawn.
int WrongPixels(const PageEndBuffer& photo, int x, int y, std::uint32_t colour) {
    const Bgr line = BytesOf(colour);
    const Bgr background = {kBackground, kBackground, kBackground};
    int wrong = 0;
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column) {
            const auto at =
                static_cast<std::size_t>((kPictureHeight - 1 - row) * kPictureRowBytes + 3 * column);
            const Bgr pixel = {photo.Bytes()[at], photo.Bytes()[at + 1], photo.Bytes()[at + 2]};
            // A coordinate outside the picture equals no row or column, so the missing line needs
            // no special case. The coordinates are only compared, never calculated with, so
            // INT_MIN and INT_MAX cannot overflow here.
            wrong += pixel != (row == y || column == x ? line : background);
        }
    return wrong;
}

TEST(DrawCrosshair, LinesThroughThePointAtTheBordersAndInside) {
    const std::pair<int, int> points[] = {{0, 0}, {175, 0}, {0, 143}, {175, 143}, {174, 142}, {88, 72}};
    for (const auto& [x, y] : points) {
        SCOPED_TRACE("x " + std::to_string(x) + ", y " + std::to_string(y));
        const PageEndBuffer photo = PhotoWithCrosshair(x, y, 0x9251FF);
        EXPECT_EQ(WrongPixels(photo, x, y, 0x9251FF), 0);
        // The row has 176 pixels and the column 144, but they share one, which leaves 176 + 143 =
        // 319 painted. None of the colour's bytes equals the background, so each of them counts as
        // changed.
        EXPECT_EQ(std::ranges::count(photo.Bytes(), kBackground),
                  3 * (kPictureWidth * kPictureHeight - 176 - 143));
    }
}

TEST(DrawCrosshair, TopRowIsTheLastRowInMemory) {
    // x = -1 suppresses the vertical line, so only the horizontal one in the last 528 bytes is
    // left to check.
    const PageEndBuffer photo = PhotoWithCrosshair(-1, 0, 0x0000FF);
    const auto bytes = photo.Bytes();
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::uint8_t expected = at < 75504 ? kBackground : at % 3 == 2 ? 0xFF : 0x00;
        ASSERT_EQ(bytes[at], expected) << "byte " << at;
    }
}

TEST(DrawCrosshair, PointsOutsideThePictureDrawOnlyTheLineInside) {
    // 176 and 144 are the first values past the right and bottom edges. Without a range check, x =
    // 176 would land on column 0 of the next row in memory, since 3 * 176 bytes are a whole row.
    const std::pair<int, int> points[] = {{-1, 50},   {176, 50},   {50, -1},           {50, 144},
                                          {-1, -1},   {176, 144},  {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN},
                                          {1000, 70}, {100, -1000}};
    for (const auto& [x, y] : points) {
        SCOPED_TRACE("x " + std::to_string(x) + ", y " + std::to_string(y));
        const PageEndBuffer photo = PhotoWithCrosshair(x, y, 0x36FF97);
        EXPECT_EQ(WrongPixels(photo, x, y, 0x36FF97), 0);
    }
}

} // namespace
