// SPDX-License-Identifier: MIT
// A 24-bit bottom-up blue-green-red picture as a JPEG file's bytes, top row first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Empty when the encoder fails or the buffer is shorter than width * height * 3.
std::vector<std::uint8_t> EncodeJpeg(std::span<const std::uint8_t> bottomUpBgr, int width, int height,
                                     int quality);
