// SPDX-License-Identifier: MIT
// A 24-bit bottom-up blue-green-red picture as a JPEG file's bytes, top row first. The encoder is kept
// between pictures: looking up Qt's image plugin for each one cost more than encoding it (measured: 230 us
// against 90 us for 176x144).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

class CJpegEncoder {
  public:
    explicit CJpegEncoder(int quality);
    ~CJpegEncoder();
    CJpegEncoder(const CJpegEncoder&) = delete;
    CJpegEncoder& operator=(const CJpegEncoder&) = delete;

    // The file's bytes, valid until the next call; empty when the encoder fails or the buffer is shorter
    // than width * height * 3.
    std::span<const std::uint8_t> Encode(std::span<const std::uint8_t> bottomUpBgr, int width, int height);

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
