// SPDX-License-Identifier: MIT
// PPM (P6) reading for the simulator's dumped pictures; sizes are checked before the pixels are read.
#include "tests/support/SimFrames.h"

#include <cstdio>
#include <fstream>
#include <string>

// Finds and loads pictures the simulator dumped. The frame count is taken little-endian from
// header bytes 4 to 7, so 07 00 00 00 names frame-000007.ppm; a frame under 8 bytes falls back to
// count 0.
std::filesystem::path SimFramePath(const std::filesystem::path& dir, const std::vector<std::uint8_t>& frame) {
    unsigned count = 0;
    if (frame.size() >= 8)
        count = frame[4] | frame[5] << 8 | frame[6] << 16 | static_cast<unsigned>(frame[7]) << 24;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.ppm", count);
    return dir / name;
}

std::optional<SimPicture> ReadSimPicture(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    file >> magic >> width >> height >> maxValue;
    // Takes the single whitespace byte after the maximum value; left in place, it would shift the
    // pixels by one byte.
    file.get();
    if (!file || magic != "P6" || width != 176 || height != 144 || maxValue != 255)
        return std::nullopt;
    SimPicture picture{};
    file.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    if (file.gcount() != static_cast<std::streamsize>(picture.size()))
        return std::nullopt;
    return picture;
}
