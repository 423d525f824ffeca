// SPDX-License-Identifier: MIT
// printf-style formatting into a fixed buffer, cutting the text at the buffer's end: the program's texts
// (commands, queries, status lines) live in small fixed buffers, never on the heap.
#pragma once

#include <array>
#include <cstddef>

const char* FormatTextInto(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

template <std::size_t N, class... Args>
const char* FormatText(std::array<char, N>& buffer, const char* format, Args... args) {
    return FormatTextInto(buffer.data(), buffer.size(), format, args...);
}
