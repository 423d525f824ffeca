// SPDX-License-Identifier: MIT
#include "platform/JpegPicture.h"

#include <QBuffer>
#include <QImage>

std::vector<std::uint8_t> EncodeJpeg(std::span<const std::uint8_t> bottomUpBgr, int width, int height,
                                     int quality) {
    const qsizetype rowBytes = static_cast<qsizetype>(width) * 3;
    if (width <= 0 || height <= 0 || bottomUpBgr.size() < static_cast<std::size_t>(rowBytes * height))
        return {};
    const QImage bottomUp(bottomUpBgr.data(), width, height, rowBytes, QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bottomUp.mirrored().save(&buffer, "JPG", quality))
        return {};
    return {bytes.begin(), bytes.end()};
}
