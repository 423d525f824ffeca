// SPDX-License-Identifier: MIT
// Painting a window's client area during its paint message: solid fills, a 24-bit bottom-up pixel buffer
// drawn 1:1 or scaled, and icons.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <span>

class CWnd;
class QPainter;

// The shape of a pixel buffer: width, and height positive for rows stored bottom-up or negative for rows
// stored top-down; 24 bits a pixel (blue, green, red) or 32 (blue, green, red, 255). No bytes between rows.
struct BitmapInfo {
    int width;
    int height;
    int bitCount;
};

class CPaintDC {
  public:
    explicit CPaintDC(CWnd& window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    // Later drawing stays inside rect.
    void IntersectClipRect(const CRect& rect);
    // Fills left and top edges up to, not including, the right and bottom edges.
    void FillRect(const CRect& rect, COLORREF colour);
    // Draws width x height pixels of blue-green-red bytes, rows bottom-up, no bytes between rows.
    void SetDIBitsToDevice(int x, int y, int width, int height, std::span<const std::uint8_t> bits);
    // COLORONCOLOR (the start mode) scales by the nearest pixel, HALFTONE smooths.
    void SetStretchBltMode(int mode);
    // Draws the buffer scaled into dest. 32-bit top-down buffers are the screen's own order and draw fastest.
    void StretchDIBits(const CRect& dest, const BitmapInfo& info, std::span<const std::uint8_t> bits);
    void DrawIcon(int x, int y, HICON icon);

  private:
    std::unique_ptr<QPainter> m_painter;
    bool m_smooth = false;
};
