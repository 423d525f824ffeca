// SPDX-License-Identifier: MIT
// Reading back what velkaro-sim drew: the PPM files its --dump-frames option writes, one per served frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

// 176x144 RGB, top row first.
using SimPicture = std::array<std::uint8_t, 176 * 144 * 3>;

// The file the simulator wrote for a served camera frame, named by the frame count in its header.
std::filesystem::path SimFramePath(const std::filesystem::path& dir, const std::vector<std::uint8_t>& frame);
// Nothing when the file is missing, short, or not a 176x144 8-bit PPM.
std::optional<SimPicture> ReadSimPicture(const std::filesystem::path& path);
