// SPDX-License-Identifier: MIT
// Painting a window's client area during its paint message: solid fills, a 24-bit bottom-up pixel buffer
// drawn 1:1, and icons.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <span>

class CWnd;
class QPainter;

class CPaintDC {
  public:
    explicit CPaintDC(CWnd& window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // Fills left and top edges up to, not including, the right and bottom edges.
    void FillRect(const CRect& rect, COLORREF colour);
    // Draws width x height pixels of blue-green-red bytes, rows bottom-up, no bytes between rows.
    void SetDIBitsToDevice(int x, int y, int width, int height, std::span<const std::uint8_t> bits);
    void DrawIcon(int x, int y, HICON icon);

  private:
    std::unique_ptr<QPainter> m_painter;
};
