// SPDX-License-Identifier: MIT
// The camera picture as the program holds it once decoded: 176x144 pixels, three bytes each (blue, green,
// red), rows bottom-up with nothing between them.
#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr int kPictureRowBytes = kPictureWidth * 3;
inline constexpr int kPictureBytes = kPictureRowBytes * kPictureHeight;
using PhotoBuffer = std::array<std::uint8_t, kPictureBytes>;

// Turns a camera frame into the picture; the robot's link runs it on its worker as each frame comes.
using FrameDecoder = void (*)(std::span<std::uint8_t, kPictureBytes> picture,
                              std::span<const std::uint8_t, kCameraFrameSize> frame);
