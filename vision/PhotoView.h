// SPDX-License-Identifier: MIT
// The camera picture: takes over a panel's static control, fetches and decodes one frame per Refresh, and
// paints its buffer 1:1, or the placeholder colour while it holds no complete picture.
#pragma once

#include "platform/Dialog.h"
#include "vision/CameraFrame.h"

#include <array>
#include <cstdint>
#include <memory>

using FrameHeader = std::array<std::uint8_t, kFrameHeaderSize>;

class CPhotoView : public CWnd {
  public:
    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    void Attach(CDialog& dialog, int id);
    // Fetches a camera frame and decodes it; the frame header goes to header when one is given.
    bool Refresh(FrameHeader* header = nullptr);
    void DrawCrosshair(int x, int y, COLORREF colour);

    bool m_valid = false;
    std::unique_ptr<PhotoBuffer> m_buffer;

  protected:
    void OnPaint();
};
