// SPDX-License-Identifier: MIT
// Colour-detection map operations: one pass over the map per call, writes only inside the given buffers.
#include "vision/ColorMap.h"

#include <algorithm>

namespace {

// Reads the colour-detection map, whose bytes carry one bit per channel, and draws into bottom-up
// pictures. Painting and searching both walk the map from its top row, so only the picture side is
// flipped. FindBall rests on FindCentroid and doubles its result to camera scale, the coordinates
// DrawCrosshair takes. Nothing is kept between calls; where painted channels overlap, the last one
// painted wins.
struct Bgr {
    std::uint8_t blue, green, red;
};

// Red is the lowest byte, so 0x9251FF splits into blue 0x92, green 0x51 and red 0xFF.
Bgr PixelOf(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
}

void Put(std::uint8_t* at, Bgr pixel) {
    at[0] = pixel.blue;
    at[1] = pixel.green;
    at[2] = pixel.red;
}

} // namespace

void ClearColorPicture(std::span<std::uint8_t, kColorPictureBytes> picture) {
    std::fill(picture.begin(), picture.end(), kColorPictureGrey);
}

void PaintMapChannel(std::span<std::uint8_t, kColorPictureBytes> picture,
                     std::span<const std::uint8_t, kColorMapSize> map, int channel, std::uint32_t colour) {
    // Checked before the shift below, which is undefined for a negative or too large count.
    if (channel < 0 || channel >= kMapChannels)
        return;
    const unsigned bit = 1u << channel;
    const Bgr pixel = PixelOf(colour);
    for (int row = 0; row < kMapHeight; ++row) {
        const std::uint8_t* bytes = map.data() + row * kMapWidth;
        // Map row 0 lands in the picture's last row in memory, row 71.
        std::uint8_t* out = picture.data() + (kMapHeight - 1 - row) * kColorPictureRowBytes;
        for (int column = 0; column < kMapWidth; ++column, out += 3)
            if (bytes[column] & bit)
                Put(out, pixel);
    }
}

int FindCentroid(std::span<const std::uint8_t, kColorMapSize> map, int mask, int& x, int& y) {
    const unsigned channels = static_cast<unsigned>(mask) & 0xFF;
    // At most 6336 pixels times column 87 or row 71: the sums fit an int.
    int count = 0;
    int columnSum = 0;
    int rowSum = 0;
    for (int row = 0; row < kMapHeight; ++row) {
        const std::uint8_t* bytes = map.data() + row * kMapWidth;
        for (int column = 0; column < kMapWidth; ++column)
            if (bytes[column] & channels) {
                // A byte that matches several of the channels still counts as one pixel, so
                // overlaps do not pull the centre.
                ++count;
                columnSum += column;
                rowSum += row;
            }
    }
    // Without a match x and y keep the caller's values, and the division by zero is avoided.
    if (count > 0) {
        x = columnSum / count;
        y = rowSum / count;
    }
    return count;
}

void DrawCrosshair(std::span<std::uint8_t, kPictureBytes> photo, int x, int y, std::uint32_t colour) {
    const Bgr pixel = PixelOf(colour);
    if (y >= 0 && y < kPictureHeight) {
        std::uint8_t* out = photo.data() + (kPictureHeight - 1 - y) * kPictureRowBytes;
        for (int column = 0; column < kPictureWidth; ++column)
            Put(out + 3 * column, pixel);
    }
    // The two lines are checked separately, so one can be drawn while the other falls outside. The
    // column covers every row, so it needs no flip.
    if (x >= 0 && x < kPictureWidth)
        for (int row = 0; row < kPictureHeight; ++row)
            Put(photo.data() + row * kPictureRowBytes + 3 * x, pixel);
}

bool FindBall(std::span<const std::uint8_t, kColorMapSize> map, int& x, int& y) {
    // Red and pink; fewer matching map pixels than this are noise, not a ball.
    constexpr int kBallMask = (1 << 0) | (1 << 1);
    constexpr int kBallMinimumPixels = 25;
    // The centroid goes into locals first, so x and y stay untouched when the result is false.
    int mapX = 0;
    int mapY = 0;
    if (FindCentroid(map, kBallMask, mapX, mapY) <= kBallMinimumPixels)
        return false;
    x = 2 * mapX;
    y = 2 * mapY;
    return true;
}
