// SPDX-License-Identifier: MIT
// Appends to a file, one a line and flushed at once so that a test or a user watching the file sees it
// immediately: each connection as it comes and goes, with the peer's address and port, and each command
// text received, tagged with its connection's number:
//   #3 connected from 127.0.0.1:40112 to port 21002
//   #3 > PLAY:ACTION:STOP_WALK
//   #3 hung up
#pragma once

#include <cstdint>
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
    void Connected(int connection, std::string_view peer, std::uint16_t port);
    void Write(int connection, std::string_view text);
    // hungUp: the peer closed; else velkaro-sim closed it.
    void Closed(int connection, bool hungUp);

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void Line(const std::string& line);

    std::unique_ptr<std::FILE, Closer> m_file;
};

} // namespace sim
