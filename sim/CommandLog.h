// SPDX-License-Identifier: MIT
// Appends each command text the simulator receives to a file, one a line, flushed at once so that a test
// or a user watching the file sees it immediately.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace sim {

class CCommandLog {
  public:
    CCommandLog() = default; // logs nothing
    // False when the file cannot be opened for appending.
    bool Open(const std::string& path);
    void Write(std::string_view text);

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
};

} // namespace sim
