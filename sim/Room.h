// SPDX-License-Identifier: MIT
// The simulated room: its size, wall colours, the objects standing in it and the light. Lengths are in
// millimetres, x east, y north, z up, the origin at the south-west corner on the floor.
#pragma once

#include <array>

namespace sim {

struct Rgb {
    float r, g, b; // 0 to 255
};

struct Box {
    double minX, minY, maxX, maxY, height;
    Rgb colour;
};

inline constexpr double kRoomWidth = 3000;  // x
inline constexpr double kRoomDepth = 2400;  // y
inline constexpr double kRoomHeight = 1800; // ceiling

// Walls in the order west, east, south, north. Each falls in its own detection channel except the white
// one, so a panel's colour view shows which way the robot looks.
inline constexpr std::array<Rgb, 4> kWallColours = {{
    {225, 222, 214}, // west: white
    {150, 200, 60},  // east: yellow-green
    {185, 125, 80},  // south: tan
    {70, 95, 210},   // north: blue
}};
inline constexpr Rgb kFloorColour = {140, 138, 134};
inline constexpr Rgb kFloorLineColour = {112, 110, 107};
inline constexpr double kFloorTile = 500;
inline constexpr double kFloorLineWidth = 14;
inline constexpr Rgb kCeilingColour = {236, 236, 232};

inline constexpr std::array<Box, 2> kBoxes = {{
    {2250, 550, 2450, 750, 200, {200, 28, 30}},  // a red block
    {2600, 2000, 2900, 2300, 110, {28, 28, 32}}, // a black charging station
}};

inline constexpr double kBallRadius = 45;
inline constexpr Rgb kBallColour = {255, 95, 175};

// One lamp under the middle of the ceiling, and the share of light that reaches everything.
inline constexpr std::array<double, 3> kLamp = {kRoomWidth / 2, kRoomDepth / 2, kRoomHeight - 50};
inline constexpr double kAmbient = 0.5;

} // namespace sim
