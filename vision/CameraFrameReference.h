// SPDX-License-Identifier: MIT
// The camera frame decoded the plain way: every sample unpacked into three full-size planes, then the colour
// formula per pixel in double precision. Its bytes are what every fast kernel must write; the scalar kernel
// builds its table from FormulaPixel, and the tests and the decode benchmark check against the whole frame.
#pragma once

#include "vision/CameraFrame.h"

#include <cstdint>
#include <span>

struct BgrPixel {
    std::uint8_t blue, green, red;
    bool operator==(const BgrPixel&) const = default;
};

// The formula as written, green's u term subtracted first, each result truncated and clamped to a byte.
BgrPixel FormulaPixel(int y, int u, int v);

// DecodeCameraFrame's result, written without tables or vectors.
void ReferenceDecodeCameraFrame(std::span<std::uint8_t, kPictureBytes> picture,
                                std::span<const std::uint8_t, kCameraFrameSize> frame);
