// SPDX-License-Identifier: MIT
// Formats a command text into a fixed buffer, cutting it at the buffer's end as the robot's own 64-byte
// texts are cut.
#pragma once

#include <array>
#include <cstddef>

const char* FormatCommandTextInto(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

template <std::size_t N, class... Args>
const char* FormatCommandText(std::array<char, N>& buffer, const char* format, Args... args) {
    return FormatCommandTextInto(buffer.data(), buffer.size(), format, args...);
}
