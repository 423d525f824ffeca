// SPDX-License-Identifier: MIT
// A text as a QR code's modules (libqrencode), for painting square by square.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

struct QrModules {
    int width = 0;          // modules on a side, without the quiet zone
    std::vector<bool> dark; // width * width, row by row from the top
    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y * width + x)]; }
};

// Error correction level M, the smallest version that holds the text; none when it does not fit.
std::optional<QrModules> EncodeQr(std::string_view text);
