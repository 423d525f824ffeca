// SPDX-License-Identifier: MIT
// O_EXCL makes taking a name and creating the file one step, so two recordings never share a file.
#include "record/RecordingFile.h"

#include "platform/LocalTime.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

// Makes sure the folder exists, then tries names built from the local time until an exclusive
// create succeeds, and returns either the new empty file's path or an error text.
constexpr const char* kNamePrefix = "velkaro-";
constexpr int kMostTries = 100;
constexpr const char* kCannotCreateFolder = "Cannot create the folder ";
constexpr const char* kCannotCreateFile = "Cannot create ";

} // namespace

NewRecordingFile CreateRecordingFile(const std::filesystem::path& folder,
                                     std::chrono::system_clock::time_point when, const char* extension) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return {{}, kCannotCreateFolder + folder.string() + ": " + error.message()};

    const std::string stem = kNamePrefix + FileNameDateTime(ToLocalDateTime(when));

    std::filesystem::path path;
    // A second recording within the same second finds the plain name taken and gets "-2"; the last
    // try ends in "-100".
    for (int attempt = 1; attempt <= kMostTries; ++attempt) {
        std::string name = stem;
        if (attempt > 1)
            name += "-" + std::to_string(attempt);
        path = folder / (name + extension);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd != -1) {
            ::close(fd);
            return {path, {}};
        }
        // Only a taken name is worth another suffix; a missing permission, say, would fail the
        // same way each time.
        if (errno != EEXIST)
            break;
    }
    return {{}, kCannotCreateFile + path.string() + ": " + std::strerror(errno)};
}
