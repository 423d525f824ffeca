// SPDX-License-Identifier: MIT
// The camera picture: takes over a panel's static control, shows each tick's decoded picture, and paints its
// buffer 1:1, or the placeholder colour while it holds no complete picture.
#pragma once

#include "link/TickResult.h"
#include "platform/Dialog.h"
#include "vision/CameraFrame.h"

#include <array>
#include <cstdint>
#include <memory>

class CPhotoView : public CWnd {
  public:
    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    void Attach(CDialog& dialog, int id);
    // A tick's picture, or none when its camera request failed: the view then shows its empty look.
    void Show(const PhotoBuffer* picture);
    void DrawCrosshair(int x, int y, COLORREF colour);

    bool m_valid = false;
    std::unique_ptr<PhotoBuffer> m_buffer;

  protected:
    void OnPaint();
};
