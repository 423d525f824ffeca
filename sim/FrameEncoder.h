// SPDX-License-Identifier: MIT
// Encodes an RGB picture as a camera frame: magic, header with frame count and colour levels, then the
// Y, U and V planes at 5 bits a sample. The exact inverse of the frame format; it shares no code with
// the client's decoder.
#pragma once

#include "sim/Picture.h"

#include <array>
#include <cstdint>
#include <span>

namespace sim {

// Packs 8 samples of 5 bits into 5 bytes, sample k at bits 5k..5k+4 of a 40-bit little-endian value.
void PackGroup(std::span<const std::uint8_t, 8> samples, std::span<std::uint8_t, 5> out);

// The 5-bit samples (0-31) of one pixel pair: two Y and one shared U and V.
struct PairSamples {
    std::uint8_t y0, y1, u, v;
};
PairSamples EncodePair(const std::uint8_t* rgb0, const std::uint8_t* rgb1);

void EncodeCameraFrame(const Picture& picture, std::uint32_t frameCount,
                       const std::array<std::uint8_t, 6>& levels, CameraFrame& out);

} // namespace sim
