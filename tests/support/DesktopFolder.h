// SPDX-License-Identifier: MIT
// One of the desktop's folders (pictures, videos) pointed at a temporary folder, for tests of what the
// program saves there.
#pragma once

#include "view/Snapshot.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// One of the desktop's folders, pointed at a folder of the test's own through the user-dirs file.
class DesktopFolder {
  public:
    explicit DesktopFolder(const char* entry) {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        if (previous != nullptr)
            m_previous = previous;
        ::setenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit().constData(), 1);
        std::ofstream(m_config.path().toStdString() + "/user-dirs.dirs")
            << entry << "=\"" << m_folder.path().toStdString() << "\"\n";
        // Readable by the user a test running as root drops to (NotRoot).
        std::filesystem::permissions(m_config.path().toStdString(),
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    }
    ~DesktopFolder() {
        if (m_previous)
            ::setenv("XDG_CONFIG_HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path Path() const { return m_folder.path().toStdString(); }
    // Where the program puts its files in it.
    std::filesystem::path Velkaro() const { return Path() / kSnapshotFolder; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Velkaro(), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    QTemporaryDir m_config;
    QTemporaryDir m_folder;
    std::optional<std::string> m_previous;
};
