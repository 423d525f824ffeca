// SPDX-License-Identifier: MIT
// QStandardPaths reads the desktop's user-dirs settings; names are turned into bytes as the file system
// wants.
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

std::filesystem::path UserFolder(QStandardPaths::StandardLocation location) {
    QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QFile::encodeName(folder).toStdString();
}

} // namespace

std::filesystem::path MoviesFolder() {
    return UserFolder(QStandardPaths::MoviesLocation);
}

std::filesystem::path PicturesFolder() {
    return UserFolder(QStandardPaths::PicturesLocation);
}
