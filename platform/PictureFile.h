// SPDX-License-Identifier: MIT
// A pixel buffer written as a lossless PNG file, or encoded as JPEG in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Writes width x height pixels of blue-green-red bytes, rows bottom-up, as an 8-bit RGB PNG at path. Never
// writes over an existing file; on failure nothing is left at path and why says what went wrong.
bool SaveBitmapAsPng(const std::filesystem::path& path, int width, int height,
                     std::span<const std::uint8_t> bits, std::string& why);
// The same pixels as JPEG bytes at quality 0 to 100, into jpeg (replaced); false when they could not be
// encoded. Safe on any thread.
bool EncodeBitmapAsJpeg(int width, int height, std::span<const std::uint8_t> bits, int quality,
                        std::vector<std::uint8_t>& jpeg);
