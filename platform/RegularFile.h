// SPDX-License-Identifier: MIT
// Reads the start of a file that must be a regular file: a named pipe, a device or a folder counts as no
// file at all, and is never waited on or read from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sys {

struct FileStart {
    std::string bytes;      // at most the limit asked for
    bool truncated = false; // the file holds more than that
};

// Nothing when path names no regular file or it cannot be opened or read.
std::optional<FileStart> ReadRegularFileStart(const char* path, std::size_t limit);

} // namespace sys
