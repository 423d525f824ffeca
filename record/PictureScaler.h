// SPDX-License-Identifier: MIT
// The camera picture as the video encoder takes it: 176x144 bottom-up BGR to 352x288 yuv420p, each camera
// pixel a 2x2 block, so that each chroma sample covers exactly one camera pixel and colours do not bleed.
#pragma once

#include "vision/CameraFrame.h"

#include <array>
#include <cstdint>

struct AVFrame;
struct SwsContext;

inline constexpr int kRecordScale = 2;
inline constexpr int kRecordWidth = kPictureWidth * kRecordScale;
inline constexpr int kRecordHeight = kPictureHeight * kRecordScale;

class CPictureScaler {
  public:
    CPictureScaler() = default;
    ~CPictureScaler();
    CPictureScaler(const CPictureScaler&) = delete;
    CPictureScaler& operator=(const CPictureScaler&) = delete;

    // False when libswscale cannot convert between these formats.
    bool Open();
    // frame: yuv420p, kRecordWidth x kRecordHeight, writable.
    void Convert(const PhotoBuffer& picture, AVFrame& frame);

  private:
    SwsContext* m_sws = nullptr;
    std::array<std::uint8_t, kPlaneSamples> m_luma{}; // at the camera's size, doubled into the frame
};
