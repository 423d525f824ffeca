// SPDX-License-Identifier: MIT
// The colour-detection picture: 88x72 pixels painted channel by channel from a map, drawn 1:1.
#pragma once

#include "platform/Dialog.h"
#include "vision/ColorMap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class CColorView : public CWnd {
  public:
    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    // Also clears the picture to grey, so the view shows defined contents before the first map.
    void Attach(CDialog& dialog, int id);
    void Clear();
    void PaintChannel(std::span<const std::uint8_t, kColorMapSize> map, int channel, COLORREF colour);

    std::unique_ptr<ColorBuffer> m_buffer;

  protected:
    void OnPaint();
};
