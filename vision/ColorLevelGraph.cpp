// SPDX-License-Identifier: MIT
#include "vision/ColorLevelGraph.h"

#include "platform/PaintDC.h"
#include "vision/ColorMap.h"
#include "vision/ViewGeometry.h"

namespace {

// Shows six level bytes of a frame header as coloured bars. SetLevels only copies the bytes into
// m_levels and requests a repaint; the drawing happens in OnPaint, which reads nothing but that
// array. Attach zeroes the levels, so the field is plain background until the first header
// arrives.
constexpr int kGraphWidth = 40;
constexpr int kGraphHeight = 32;
constexpr COLORREF kGraphBackground = 0xC0C0C0;
constexpr int kBarWidth = 5;
// A bar and a two-pixel gap; the sixth bar ends at 5 * 7 + 5 = 40, exactly the field's width.
constexpr int kBarPitch = 7;

// Bars 0 to 5 show detection channels 0, 1, 2, 4, 5 and 6, in those channels' colours.
constexpr int kBarChannels[6] = {0, 1, 2, 4, 5, 6};
// Levels 0 to 2, then 3 to 5, as header bytes.
constexpr int kLevels012 = kLevels012Offset - kFrameHeaderOffset;
constexpr int kLevels345 = kLevels345Offset - kFrameHeaderOffset;
constexpr int kLevelHeaderBytes[6] = {kLevels012, kLevels012 + 1, kLevels012 + 2,
                                      kLevels345, kLevels345 + 1, kLevels345 + 2};

} // namespace

const MessageMapBase& CColorLevelGraph::ClassMessageMap() {
    static constexpr MessageMapEntry<CColorLevelGraph> entries[] = {
        {WM_PAINT, 0, 0, &CColorLevelGraph::OnPaint},
    };
    static const MessageMap<CColorLevelGraph> map(entries, &CWnd::ClassMessageMap());
    return map;
}

void CColorLevelGraph::Attach(CDialog& dialog, int id) {
    AttachView(*this, dialog, id, kGraphWidth, kGraphHeight);
    m_levels.fill(0);
}

void CColorLevelGraph::SetLevels(const FrameHeader& header) {
    for (std::size_t bar = 0; bar < m_levels.size(); ++bar)
        m_levels[bar] = header[static_cast<std::size_t>(kLevelHeaderBytes[bar])];
    // No background erase is requested, because OnPaint fills the whole client area itself.
    InvalidateRect(nullptr, false);
}

void CColorLevelGraph::OnPaint() {
    CPaintDC dc(*this);
    dc.FillRect(GetClientRect(), kGraphBackground);
    for (int bar = 0; bar < static_cast<int>(m_levels.size()); ++bar) {
        const int level = m_levels[static_cast<std::size_t>(bar)];
        if (level == 0)
            continue;
        // Integer scaling: 255 fills all 32 rows and 128 gives 16, while levels 1 to 7 round down
        // to a height of 0. Bars grow upwards from the bottom edge.
        const int height = level * kGraphHeight / 255;
        dc.FillRect({kBarPitch * bar, kGraphHeight - height, kBarPitch * bar + kBarWidth, kGraphHeight},
                    kChannelColours[static_cast<std::size_t>(kBarChannels[bar])]);
    }
}
