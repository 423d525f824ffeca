// SPDX-License-Identifier: MIT
// Camera frame decoding: the robot's packed 5-bit YUV 4:2:2 frame into a 176x144 bottom-up BGR picture.
// Pure byte work without Qt or state; the frame's magic is tested by whoever fetched it, not here.
#pragma once

#include "link/Picture.h"
#include "link/WireFormat.h"

#include <array>
#include <cstdint>
#include <span>

// An unpacked plane holds one byte per pixel; U and V repeat each sample for the two pixels it covers.
inline constexpr int kPlaneSamples = kPictureWidth * kPictureHeight;
// The leftmost pixels of the picture's bottom row, always black after a decode.
inline constexpr int kBlackPixels = 16;

// Overwrites every byte of destination.
void DecodeCameraFrame(std::span<std::uint8_t, kPictureBytes> destination,
                       std::span<const std::uint8_t, kCameraFrameSize> frame);

// Unpacks the packed plane at the start of source (15840 bytes for Y, 7920 for U or V; bytes that a
// shorter source lacks count as 0) into samples times 8, each written twice when chroma is set.
void UnpackPlane(std::span<std::uint8_t, kPlaneSamples> destination, std::span<const std::uint8_t> source,
                 bool chroma);

// Converts three unpacked planes, taken in the order Y, V, U, into the picture: source row r becomes
// memory row 143 - r. Any byte values are converted; the black pixels are DecodeCameraFrame's step.
void ConvertYuvToPixels(std::span<std::uint8_t, kPictureBytes> destination,
                        std::span<const std::uint8_t, kPlaneSamples> yPlane,
                        std::span<const std::uint8_t, kPlaneSamples> vPlane,
                        std::span<const std::uint8_t, kPlaneSamples> uPlane);
