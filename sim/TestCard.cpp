// SPDX-License-Identifier: MIT
// The test card. Every edge falls on an even column, so each pixel pair shares one colour and the only
// loss in a camera frame is the 5-bit quantisation.
#include "sim/TestCard.h"

#include "sim/Room.h"

#include <array>
#include <cstddef>

namespace sim {
namespace {

// Paints a picture that depends on the frame count alone: colour bars, a grey ramp, a band with a
// moving square and an eight-digit counter, from top to bottom. The first three cover rows 0 to
// 79, 80 to 99 and 100 to 123, and the counter's black field takes the rest. DrawTestCard works
// out the rectangles, Fill walks each one and Put writes the pixels without a bounds check, so the
// rectangles must fit the picture.
constexpr int kBarRows = 80;
constexpr int kRampRows = 20;
constexpr int kSquareRows = 24;
constexpr int kSquareSize = 16;
constexpr int kDigitScale = 2;

constexpr std::array<std::array<std::uint8_t, 3>, 8> kBars = {{
    {255, 255, 255},
    {255, 255, 0},
    {0, 255, 255},
    {0, 255, 0},
    {255, 0, 255},
    {255, 0, 0},
    {0, 0, 255},
    {0, 0, 0},
}};

// 3x5 digits, one row a byte, bit 2 the leftmost pixel.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

void Put(Picture& out, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t at = static_cast<std::size_t>((y * kPictureWidth + x) * 3);
    out[at] = r;
    out[at + 1] = g;
    out[at + 2] = b;
}

void Fill(Picture& out, int left, int top, int width, int height, std::uint8_t r, std::uint8_t g,
          std::uint8_t b) {
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            Put(out, x, y, r, g, b);
}

} // namespace

void DrawTestCard(std::uint32_t frameCount, Picture& out) {
    constexpr int barWidth = kPictureWidth / static_cast<int>(kBars.size());
    for (std::size_t i = 0; i < kBars.size(); ++i) {
        const auto& bar = kBars[i];
        Fill(out, static_cast<int>(i) * barWidth, 0, barWidth, kBarRows, bar[0], bar[1], bar[2]);
    }
    for (int step = 0; step < 8; ++step) {
        // Multiplying before dividing keeps the steps apart: 0, 36, 72, 109 and so on up to 255.
        auto grey = static_cast<std::uint8_t>(step * 255 / 7);
        Fill(out, step * barWidth, kBarRows, barWidth, kRampRows, grey, grey, grey);
    }
    const int bandTop = kBarRows + kRampRows;
    Fill(out, 0, bandTop, kPictureWidth, kSquareRows, 64, 64, 64);
    const int travel = kPictureWidth - kSquareSize;
    // Moves 4 columns a frame and jumps back to the left before the square would leave the
    // picture. Clearing the lowest bit keeps its edge on an even column.
    const int squareX = static_cast<int>((frameCount * 4) % static_cast<std::uint32_t>(travel)) & ~1;
    Fill(out, squareX, bandTop + (kSquareRows - kSquareSize) / 2, kSquareSize, kSquareSize,
         static_cast<std::uint8_t>(kBallColour.r), static_cast<std::uint8_t>(kBallColour.g),
         static_cast<std::uint8_t>(kBallColour.b));

    const int textTop = bandTop + kSquareRows;
    Fill(out, 0, textTop, kPictureWidth, kPictureHeight - textTop, 0, 0, 0);
    std::array<int, 8> digits{};
    std::uint32_t rest = frameCount;
    // Fills from the right, so 305 becomes 00000305; digits above the eighth are dropped.
    for (int i = 7; i >= 0; --i, rest /= 10)
        digits[static_cast<std::size_t>(i)] = static_cast<int>(rest % 10);
    for (int i = 0; i < 8; ++i) {
        const auto& glyph = kDigits[static_cast<std::size_t>(digits[static_cast<std::size_t>(i)])];
        // Digits start 8 columns apart and are 6 wide, so the second begins at column 16. A row
        // value of 6 sets the left and middle dots.
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (glyph[static_cast<std::size_t>(row)] & (4 >> col))
                    Fill(out, 8 + i * 8 * kDigitScale / 2 + col * kDigitScale,
                         textTop + 5 + row * kDigitScale, kDigitScale, kDigitScale, 255, 255, 255);
    }
}

} // namespace sim
