// SPDX-License-Identifier: MIT
// The view's picture: the camera picture upright in 32-bit pixels, as the screen takes them, with the
// colour-detection map laid over it when asked, and blown up to a whole zoom. Each channel goes on in its
// colour at half opacity over what is under it, in the order given; map pixel (c, r) tints picture pixels
// 2c..2c+1 and 2r..2r+1, the doubling the ball crosshair uses. No Qt.
#pragma once

#include "vision/CameraFrame.h"
#include "vision/ColorMap.h"

#include <array>
#include <cstdint>
#include <span>

// 176x144 pixels of blue, green, red, 255; rows top-down.
inline constexpr int kViewPictureRowBytes = kPictureWidth * 4;
inline constexpr int kViewPictureBytes = kViewPictureRowBytes * kPictureHeight;
using ViewPicture = std::array<std::uint8_t, kViewPictureBytes>;

inline constexpr int kMostZoom = 4;
inline constexpr int kMostZoomedBytes = kViewPictureBytes * kMostZoom * kMostZoom;

// k channels laid on a byte p one after the other, each halfway over what is under it, give exactly
// p / 2^k + sum over i of colour_i / 2^(k - i + 1): (p + sum) / 2^k with sum = sum of colour_i * 2^(i - 1).
// That value is rounded once, halves up. One tint per map byte value.
struct OverlayTint {
    std::uint8_t layers = 0;
    std::array<std::uint16_t, 3> sum{}; // blue, green, red; at most 255 * (2^8 - 1)
};
using OverlayTints = std::array<OverlayTint, 256>;

// The tint of every map byte for these channels, laid on in this order; a channel outside 0..7, or one
// given twice, counts once at its first place.
OverlayTints TintsFor(std::span<const int> channels);

// The picture upright, and tinted where the map has any of the tints' channels when a map is given.
void ComposeViewPicture(std::span<std::uint8_t, kViewPictureBytes> out,
                        std::span<const std::uint8_t, kPictureBytes> picture,
                        const std::span<const std::uint8_t, kColorMapSize>* map, const OverlayTints& tints);

// The picture at zoom 1 to 4 by the nearest pixel: (176 zoom) x (144 zoom) pixels into the start of out,
// which holds at least kMostZoomedBytes; each pixel repeated zoom times across and down.
void ZoomViewPicture(std::span<std::uint8_t> out, const ViewPicture& picture, int zoom);
