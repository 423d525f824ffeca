// SPDX-License-Identifier: MIT
// libswscale converts colour at the camera's size into full-resolution chroma (yuv444p), which is exactly
// the chroma plane of the doubled picture; only luma is doubled here.
#include "record/PictureScaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <span>

namespace {

// Writes each source byte twice; destination holds twice the source's bytes.
void DoubleRow(std::span<const std::uint8_t> source, std::uint8_t* destination) {
    for (std::uint8_t value : source) {
        *destination++ = value;
        *destination++ = value;
    }
}

} // namespace

CPictureScaler::~CPictureScaler() {
    sws_freeContext(m_sws);
}

bool CPictureScaler::Open() {
    // Point sampling at equal sizes: a per-pixel conversion with no filter across neighbours.
    m_sws = sws_getContext(kPictureWidth, kPictureHeight, AV_PIX_FMT_BGR24, kPictureWidth, kPictureHeight,
                           AV_PIX_FMT_YUV444P, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    return m_sws != nullptr;
}

void CPictureScaler::Convert(const PhotoBuffer& picture, AVFrame& frame) {
    // The picture's first row in memory is its bottom row: start at the last one and step backwards.
    const std::uint8_t* source[] = {picture.data() + (kPictureHeight - 1) * kPictureRowBytes};
    const int sourceStride[] = {-kPictureRowBytes};
    std::uint8_t* target[] = {m_luma.data(), frame.data[1], frame.data[2]};
    const int targetStride[] = {kPictureWidth, frame.linesize[1], frame.linesize[2]};
    sws_scale(m_sws, source, sourceStride, 0, kPictureHeight, target, targetStride);
    for (int row = 0; row < kPictureHeight; ++row) {
        std::span<const std::uint8_t> luma(m_luma.data() + row * kPictureWidth, kPictureWidth);
        for (int copy = 0; copy < kRecordScale; ++copy)
            DoubleRow(luma, frame.data[0] + (row * kRecordScale + copy) * frame.linesize[0]);
    }
}
