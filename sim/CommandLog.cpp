// SPDX-License-Identifier: MIT
// One line per command text; line breaks inside a text are written as \n so a text stays one line.
#include "sim/CommandLog.h"

namespace sim {

bool CCommandLog::Open(const std::string& path) {
    m_file.reset(std::fopen(path.c_str(), "ae"));
    return m_file != nullptr;
}

void CCommandLog::Connected(int connection, std::string_view peer, std::uint16_t port) {
    Line("#" + std::to_string(connection) + " connected from " + std::string(peer) + " to port " +
         std::to_string(port));
}

void CCommandLog::Closed(int connection, bool hungUp) {
    Line("#" + std::to_string(connection) + (hungUp ? " hung up" : " closed by velkaro-sim"));
}

void CCommandLog::Write(int connection, std::string_view text) {
    if (!m_file)
        return;
    std::string line = "#" + std::to_string(connection) + " > ";
    line.reserve(line.size() + text.size());
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    Line(line);
}

void CCommandLog::Line(const std::string& line) {
    if (!m_file)
        return;
    std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fputc('\n', m_file.get());
    std::fflush(m_file.get());
}

} // namespace sim
