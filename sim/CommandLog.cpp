// SPDX-License-Identifier: MIT
// One line per command text; line breaks inside a text are written as \n so a text stays one line.
#include "sim/CommandLog.h"

namespace sim {

bool CCommandLog::Open(const std::string& path) {
    m_file.reset(std::fopen(path.c_str(), "ae"));
    return m_file != nullptr;
}

void CCommandLog::Write(std::string_view text) {
    if (!m_file)
        return;
    std::string line;
    line.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fflush(m_file.get());
}

} // namespace sim
