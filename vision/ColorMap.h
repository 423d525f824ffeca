// SPDX-License-Identifier: MIT
// Colour-detection map operations on raw buffers: painting a map's channels into the 88x72 colour picture,
// the centroid of chosen channels, and the crosshair on the camera picture. No Qt; the views call these.
#pragma once

#include "link/WireFormat.h"
#include "vision/CameraFrame.h"

#include <array>
#include <cstdint>
#include <span>

// The map's layout is the wire format's; a byte has a bit for each of these channels.
inline constexpr int kMapChannels = 8;

// The colour picture: one pixel per map byte, bottom-up blue-green-red rows like the camera picture.
inline constexpr int kColorPictureRowBytes = kMapWidth * 3;
inline constexpr int kColorPictureBytes = kColorPictureRowBytes * kMapHeight;
using ColorBuffer = std::array<std::uint8_t, kColorPictureBytes>;
inline constexpr std::uint8_t kColorPictureGrey = 0xC0;

// Colour values are 0x00BBGGRR, red in the lowest byte.
inline constexpr std::array<std::uint32_t, kMapChannels> kChannelColours = {
    0x0000FF, 0x9251FF, 0x000000, 0x000000, 0xFF7287, 0x36FF97, 0x5879B4, 0x000000,
};

void ClearColorPicture(std::span<std::uint8_t, kColorPictureBytes> picture);

// Paints colour where the map has the channel's bit, leaving other pixels; a channel outside 0..7 paints
// nothing.
void PaintMapChannel(std::span<std::uint8_t, kColorPictureBytes> picture,
                     std::span<const std::uint8_t, kColorMapSize> map, int channel, std::uint32_t colour);

// Counts the pixels whose byte shares a bit with the low 8 bits of mask and, when there are any, sets x and
// y to their mean column and row in map coordinates, rounded down. Returns the count.
int FindCentroid(std::span<const std::uint8_t, kColorMapSize> map, int mask, int& x, int& y);

// The Soccer panel's ball: red or pink, the robot's two ball colours, where enough of the map shows either.
// Sets x and y to its centre on the camera picture (twice the map's scale); false when no ball is seen.
bool FindBall(std::span<const std::uint8_t, kColorMapSize> map, int& x, int& y);
// The ball's channels, red and pink, in the order the Soccer panel paints them, so that pink shows where
// both are.
inline constexpr std::array<int, 2> kBallChannels{0, 1};
// The ball's crosshair colour: pink.
inline constexpr std::uint32_t kBallCrosshairColour = kChannelColours[1];

// Colours picture row y (0 at the top) and column x of the camera picture; a line outside the picture is
// left out.
void DrawCrosshair(std::span<std::uint8_t, kPictureBytes> photo, int x, int y, std::uint32_t colour);
