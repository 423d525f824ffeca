// SPDX-License-Identifier: MIT
// Six colour levels from the camera frame header as bars on a grey 40x32 field.
#pragma once

#include "platform/Dialog.h"
#include "vision/PhotoView.h"

#include <array>
#include <cstdint>

class CColorLevelGraph : public CWnd {
  public:
    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    void Attach(CDialog& dialog, int id);
    void SetLevels(const FrameHeader& header);

    std::array<std::uint8_t, 6> m_levels{};

  protected:
    void OnPaint();
};
