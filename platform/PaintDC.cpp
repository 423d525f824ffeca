// SPDX-License-Identifier: MIT
#include "platform/PaintDC.h"

#include "platform/ControlWidgets.h"
#include "platform/IconHandle.h"
#include "platform/Wnd.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

CPaintDC::CPaintDC(CWnd& window)
    : m_painter(std::make_unique<QPainter>(controls::ClientArea(window.GetSafeHwnd()))) {}

CPaintDC::~CPaintDC() = default;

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

void CPaintDC::DrawIcon(int x, int y, HICON icon) {
    if (icon != nullptr)
        m_painter->drawPixmap(x, y, icon->big);
}
