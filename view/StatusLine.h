// SPDX-License-Identifier: MIT
// A status line built from parts, each added with its own format and set apart from the one before; parts
// too long for the line are cut. Fixed storage; no Qt.
#pragma once

#include <array>
#include <cstddef>

class CStatusLine {
  public:
    void Clear();
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The parts after this go on a line of their own.
    void NewLine();
    const char* Text() const { return m_text.data(); }

  private:
    std::array<char, 320> m_text{};
    std::size_t m_length = 0;
};
