// SPDX-License-Identifier: MIT
#include "platform/JpegPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

// Keeps one image writer and its memory buffer alive between pictures; Encode checks the input,
// rewinds the buffer and has the writer fill it again.
class CJpegEncoder::Impl {
  public:
    explicit Impl(int quality) : writer(&buffer, "jpeg") {
        // Must come before open(), as QBuffer does not change its byte array while open.
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writer.setQuality(quality);
    }

    QByteArray bytes;
    QBuffer buffer;
    QImageWriter writer;
};

CJpegEncoder::CJpegEncoder(int quality) : m_impl(std::make_unique<Impl>(quality)) {}

CJpegEncoder::~CJpegEncoder() = default;

std::span<const std::uint8_t> CJpegEncoder::Encode(std::span<const std::uint8_t> bottomUpBgr, int width,
                                                   int height) {
    const qsizetype rowBytes = static_cast<qsizetype>(width) * 3;
    if (width <= 0 || height <= 0 || bottomUpBgr.size() < static_cast<std::size_t>(rowBytes * height))
        return {};
    // Wraps the caller's pixels without copying. The row length is given because Qt otherwise
    // expects rows padded to 4 bytes: 3 pixels take 9 bytes here, not 12.
    const QImage bottomUp(bottomUpBgr.data(), width, height, rowBytes, QImage::Format_BGR888);
    // Without this, a shorter file would keep the tail of a longer one before it.
    m_impl->bytes.clear();
    m_impl->buffer.seek(0);
    if (!m_impl->writer.write(bottomUp.mirrored().convertToFormat(QImage::Format_RGB888)))
        return {};
    return {reinterpret_cast<const std::uint8_t*>(m_impl->bytes.constData()),
            static_cast<std::size_t>(m_impl->bytes.size())};
}
