// SPDX-License-Identifier: MIT
// A status line built from parts, each added with its own format and set apart from the one before; parts
// too long for the storage are cut. Shown on a label too narrow for it, each line gives up characters from
// its middle, never from the parts kept whole, and the label's tooltip holds the whole text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CWnd;

class CStatusLine {
  public:
    void Clear();
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The parts added so far stay whole when the line is fitted to a width.
    void KeepWhole() { m_kept = m_length; }
    // The parts after this go on a line of their own.
    void NewLine();
    const char* Text() const { return m_text.data(); }
    std::size_t KeptLength() const { return m_kept; }

  private:
    std::array<char, 320> m_text{};
    std::size_t m_length = 0;
    std::size_t m_kept = 0;
};

// The line's text with each line that textWidth finds wider than width cut in its middle, the cut marked
// "…"; the parts kept whole are not cut, whatever their width.
std::string FitStatusText(const CStatusLine& line, int width,
                          const std::function<int(std::string_view)>& textWidth);

// Shows the line on label, fitted to its width, with the whole text as its tooltip.
void ShowStatusLine(CWnd& label, const CStatusLine& line, std::string_view tooltipNote = {});
