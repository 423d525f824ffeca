// SPDX-License-Identifier: MIT
// Colour detection through a table over 5-bit RGB, built once from the hue rules, so a map costs one
// look-up per pixel.
#include "sim/ColorClassifier.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace sim {
namespace {

// Sorts colours into channels and sums up pictures by them. ClassifyColour gives a colour at most
// one channel bit, and Table stores its verdict for each 5-bit RGB cell. BuildColorMap looks up
// the mean of each 2x2 block there, and ColourLevels turns the finished map into six levels.
constexpr std::uint8_t kRed = 1 << 0, kPink = 1 << 1, kDark = 1 << 2, kBlue = 1 << 4, kGreen = 1 << 5,
                       kTan = 1 << 6;

// Built on the first call; the language makes concurrent first callers wait until it is complete.
const std::vector<std::uint8_t>& Table() {
    static const std::vector<std::uint8_t> table = [] {
        // Each cell is judged by its middle: cell 5 covers levels 40 to 47 and is classified as
        // 44.
        std::vector<std::uint8_t> t(32 * 32 * 32);
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    t[static_cast<std::size_t>((r << 10) | (g << 5) | b)] =
                        ClassifyColour(r * 8 + 4, g * 8 + 4, b * 8 + 4);
        return t;
    }();
    return table;
}

} // namespace

std::uint8_t ClassifyColour(int r, int g, int b) {
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    // Comes first, which also keeps a black pixel from dividing by zero below.
    if (high < 46)
        return kDark;
    const double saturation = static_cast<double>(high - low) / high;
    // Greys belong to no channel. Past this test high and low differ, so the hue's division is
    // sound.
    if (saturation < 0.25)
        return 0;
    double hue;
    const double span = high - low;
    if (high == r)
        hue = 60 * (g - b) / span;
    else if (high == g)
        hue = 120 + 60 * (b - r) / span;
    else
        hue = 240 + 60 * (r - g) / span;
    // For 200, 40, 80 the red branch gives 60 * -40 / 160 = -15, which becomes 345 and, at
    // saturation 0.8, counts as red.
    if (hue < 0)
        hue += 360;

    if ((hue >= 345 || hue < 15) && saturation >= 0.55)
        return kRed;
    if (hue >= 295 && hue < 345 && saturation >= 0.3)
        return kPink;
    if (hue >= 15 && hue < 45 && saturation >= 0.35)
        return kTan;
    if (hue >= 60 && hue < 160)
        return kGreen;
    if (hue >= 200 && hue < 260)
        return kBlue;
    // Reached by hues between the ranges, such as 50 or 180, and by colours too pale for their
    // range, such as hue 350 at saturation 0.4.
    return 0;
}

void BuildColorMap(const Picture& picture, ColorMap& map) {
    const auto& table = Table();
    constexpr std::size_t row = kPictureWidth * 3;
    for (int my = 0; my < kMapHeight; ++my) {
        const std::uint8_t* top = &picture[static_cast<std::size_t>(my * 2) * row];
        const std::uint8_t* bottom = top + row;
        for (int mx = 0; mx < kMapWidth; ++mx) {
            // Two pixels of three bytes each, so map column 10 starts at byte 60 of both rows.
            const std::size_t at = static_cast<std::size_t>(mx * 6);
            auto mean = [&](std::size_t c) {
                return (top[at + c] + top[at + 3 + c] + bottom[at + c] + bottom[at + 3 + c]) / 4;
            };
            int r = mean(0), g = mean(1), b = mean(2);
            map[static_cast<std::size_t>(my * kMapWidth + mx)] =
                table[static_cast<std::size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
        }
    }
}

std::array<std::uint8_t, 6> ColourLevels(const ColorMap& map) {
    // A histogram of the byte values first: one increment a pixel instead of eight bit tests.
    std::array<int, 256> histogram{};
    for (std::uint8_t pixel : map)
        ++histogram[pixel];
    std::array<int, 8> counts{};
    // Starts at 1, since a pixel of value 0 has no bit to count.
    for (int value = 1; value < 256; ++value)
        for (int c = 0; c < 8; ++c)
            if (value & (1 << c))
                counts[static_cast<std::size_t>(c)] += histogram[static_cast<std::size_t>(value)];
    std::array<std::uint8_t, 6> levels{};
    const int total = static_cast<int>(map.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        int count = counts[static_cast<std::size_t>(kLevelChannels[i])];
        // Adding half the total rounds to nearest: 1584 of 6336 pixels is 63.75, stored as 64, and
        // a full map gives 255.
        levels[i] = static_cast<std::uint8_t>((count * 255 + total / 2) / total);
    }
    return levels;
}

} // namespace sim
