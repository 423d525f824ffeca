// SPDX-License-Identifier: MIT
#include "vision/ColorView.h"

#include "platform/PaintDC.h"
#include "vision/ColorMap.h"
#include "vision/ViewGeometry.h"

// Holds the colour picture in memory and copies it to the screen on WM_PAINT. Attach allocates the
// buffer; before that, Clear and PaintChannel do nothing and OnPaint fills in the placeholder
// colour. PaintChannel adds to what is already there, so a new map starts with Clear. Neither of
// them requests a repaint; that is left to the caller.
const MessageMapBase& CColorView::ClassMessageMap() {
    static constexpr MessageMapEntry<CColorView> entries[] = {
        {WM_PAINT, 0, 0, &CColorView::OnPaint},
    };
    static const MessageMap<CColorView> map(entries, &CWnd::ClassMessageMap());
    return map;
}

void CColorView::Attach(CDialog& dialog, int id) {
    AttachView(*this, dialog, id, kMapWidth, kMapHeight);
    m_buffer = std::make_unique<ColorBuffer>();
    // Grey, as after a map with nothing detected, until the first map arrives.
    Clear();
}

void CColorView::Clear() {
    if (m_buffer)
        ClearColorPicture(*m_buffer);
}

void CColorView::PaintChannel(std::span<const std::uint8_t, kColorMapSize> map, int channel,
                              COLORREF colour) {
    if (m_buffer)
        PaintMapChannel(*m_buffer, map, channel, colour);
}

void CColorView::OnPaint() {
    CPaintDC dc(*this);
    const CRect picture = CentredPicture(GetClientRect(), kMapWidth, kMapHeight);
    if (m_buffer)
        dc.SetDIBitsToDevice(picture.left, picture.top, kMapWidth, kMapHeight, *m_buffer);
    else
        dc.FillRect(picture, kPlaceholderColour);
}
