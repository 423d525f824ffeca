// SPDX-License-Identifier: MIT
#include "platform/ResourceText.h"

#include <QCryptographicHash>
#include <QFile>

// Reads embedded files whole and hashes bytes into text. A file that cannot be opened gives the
// same empty string as an empty one.
std::string ResourceText(std::string_view path) {
    QFile file(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

std::string Sha256Base64(std::string_view bytes) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256);
    // The 32-byte digest becomes 44 characters, the last one padding.
    return digest.toBase64().toStdString();
}
