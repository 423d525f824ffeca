// SPDX-License-Identifier: MIT
#include "platform/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

// Turns bottom-up blue-green-red pixel buffers into a PNG file or JPEG bytes through Qt's image
// writer. Both functions check that the buffer covers the stated size, view it as a QImage in
// place, and write a vertically mirrored copy so that the top row comes first.
bool SaveBitmapAsPng(const std::filesystem::path& path, int width, int height,
                     std::span<const std::uint8_t> bits, std::string& why) {
    // Rows are packed, so the stride is given outright: 5 pixels take 15 bytes, where QImage would
    // otherwise assume 16.
    const qsizetype stride = static_cast<qsizetype>(width) * 3;
    if (width <= 0 || height <= 0 || bits.size() < static_cast<std::size_t>(stride * height)) {
        why = "no picture";
        return false;
    }
    QFile file(QFile::decodeName(path.native().c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        why = file.errorString().toStdString();
        return false;
    }
    const QImage bottomUp(bits.data(), width, height, stride, QImage::Format_BGR888);
    QImageWriter writer(&file, "png");
    // The flush brings out write errors still hidden by the file's buffer, such as a full disk.
    const bool written = writer.write(bottomUp.mirrored(false, true)) && file.flush();
    if (!written) {
        // UnknownError is also the writer's state when it met no error, so the file's own message
        // is used then.
        why = writer.error() != QImageWriter::UnknownError ? writer.errorString().toStdString()
                                                           : file.errorString().toStdString();
        // NewOnly created this file, so removing it cannot delete one that was there before.
        file.remove();
        return false;
    }
    file.close();
    return true;
}

bool EncodeBitmapAsJpeg(int width, int height, std::span<const std::uint8_t> bits, int quality,
                        std::vector<std::uint8_t>& jpeg) {
    const qsizetype stride = static_cast<qsizetype>(width) * 3;
    if (width <= 0 || height <= 0 || bits.size() < static_cast<std::size_t>(stride * height))
        return false;
    const QImage bottomUp(bits.data(), width, height, stride, QImage::Format_BGR888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(bottomUp.mirrored(false, true)))
        return false;
    // Reached only on success, so a failed call leaves jpeg as it was.
    jpeg.assign(bytes.begin(), bytes.end());
    return true;
}
