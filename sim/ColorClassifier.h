// SPDX-License-Identifier: MIT
// The robot's colour detection: which channels a colour falls in (red 0, pink 1, dark 2, blue 4,
// yellow-green 5, tan 6), the 88x72 map of a picture, and the six header levels from a map.
#pragma once

#include "sim/Picture.h"

#include <array>
#include <cstdint>

namespace sim {

// Channel bits of one colour, from hue, saturation and brightness.
std::uint8_t ClassifyColour(int r, int g, int b);

// Each map pixel classifies the mean colour of its 2x2 block of the picture.
void BuildColorMap(const Picture& picture, ColorMap& map);

// Pixel counts of channels 0, 1, 2, 4, 5, 6 scaled from the whole map to 0-255.
std::array<std::uint8_t, 6> ColourLevels(const ColorMap& map);

} // namespace sim
