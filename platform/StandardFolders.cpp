// SPDX-License-Identifier: MIT
// QStandardPaths reads the desktop's user-dirs settings; names are turned into bytes as the file system
// wants.
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

std::filesystem::path MoviesFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QFile::encodeName(folder).toStdString();
}
