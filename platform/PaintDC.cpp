// SPDX-License-Identifier: MIT
#include "platform/PaintDC.h"

#include "platform/ControlWidgets.h"
#include "platform/IconHandle.h"
#include "platform/Wnd.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <bit>

// Draws on a window's client widget through one QPainter that lives as long as the object, so
// painting ends when the object is destroyed. Clip and stretch mode persist from call to call,
// while the two pixel-buffer methods wrap their transforms in save and restore so that later
// drawing is unaffected. Buffers are viewed in place, and one too short for its stated size draws
// nothing.
CPaintDC::CPaintDC(CWnd& window)
    : m_painter(std::make_unique<QPainter>(controls::ClientArea(window.GetSafeHwnd()))) {}

// Defined here because destroying the painter needs the complete QPainter type, which the header
// only declares.
CPaintDC::~CPaintDC() = default;

void CPaintDC::IntersectClipRect(const CRect& rect) {
    m_painter->setClipRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), Qt::IntersectClip);
}

void CPaintDC::FillRect(const CRect& rect, COLORREF colour) {
    m_painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                        QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

void CPaintDC::SetDIBitsToDevice(int x, int y, int width, int height, std::span<const std::uint8_t> bits) {
    const qsizetype stride = static_cast<qsizetype>(width) * 3;
    if (width <= 0 || height <= 0 || bits.size() < static_cast<std::size_t>(stride * height))
        return;
    // A view over the caller's bytes; the flip turns the bottom-up rows upright with no copy of ours.
    const QImage picture(bits.data(), width, height, stride, QImage::Format_BGR888);
    m_painter->save();
    m_painter->translate(x, y + height);
    m_painter->scale(1, -1);
    m_painter->drawImage(0, 0, picture);
    m_painter->restore();
}

void CPaintDC::SetStretchBltMode(int mode) {
    m_smooth = mode == HALFTONE;
}

void CPaintDC::StretchDIBits(const CRect& dest, const BitmapInfo& info, std::span<const std::uint8_t> bits) {
    static_assert(std::endian::native == std::endian::little,
                  "32-bit pixels are blue, green, red, 255 in memory");
    // The sign gives only the row order: -480 means 480 rows stored top-down.
    const int rows = info.height < 0 ? -info.height : info.height;
    const int bytesPerPixel = info.bitCount / 8;
    const qsizetype stride = static_cast<qsizetype>(info.width) * bytesPerPixel;
    if (info.width <= 0 || rows == 0 || (info.bitCount != 24 && info.bitCount != 32) || dest.Width() <= 0 ||
        dest.Height() <= 0 || bits.size() < static_cast<std::size_t>(stride * rows))
        return;
    const QImage picture(bits.data(), info.width, rows, stride,
                         info.bitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    m_painter->save();
    // Set after save, so restore puts the former hint back as well.
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    if (info.height > 0) {
        // The origin goes to the bottom edge and y is turned round, so the first stored row is
        // drawn lowest.
        m_painter->translate(dest.left, dest.bottom);
        m_painter->scale(1, -1);
        m_painter->drawImage(QRect(0, 0, dest.Width(), dest.Height()), picture);
    } else {
        m_painter->drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), picture);
    }
    m_painter->restore();
}

void CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (icon != nullptr)
        m_painter->drawPixmap(x, y, icon->big);
}
