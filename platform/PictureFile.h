// SPDX-License-Identifier: MIT
// A pixel buffer written as a lossless PNG file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// Writes width x height pixels of blue-green-red bytes, rows bottom-up, as an 8-bit RGB PNG at path. Never
// writes over an existing file; on failure nothing is left at path and why says what went wrong.
bool SaveBitmapAsPng(const std::filesystem::path& path, int width, int height,
                     std::span<const std::uint8_t> bits, std::string& why);
