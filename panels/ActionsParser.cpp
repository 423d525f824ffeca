// SPDX-License-Identifier: MIT
#include "panels/ActionsParser.h"

// Turns a stream of bytes into calls on the sink. Append collects characters in m_line, EndLine
// judges what has gathered there, and ParseActions runs the whole sequence for a file held in
// memory. The unfinished line and a waiting CR are kept between calls, so a piece may end
// anywhere, even between CR and LF. Finish has to follow the last Feed, or a last line without a
// line end is lost.
void ActionsParser::Feed(std::span<const char> bytes) {
    for (const char c : bytes) {
        if (m_carriageReturn) {
            m_carriageReturn = false;
            if (c == '\n') {
                EndLine();
                continue;
            }
            // The CR was no line end, so it joins the line and c is still handled below: CR CR LF
            // gives a line ending in one CR.
            Append('\r');
        }
        if (c == '\n')
            EndLine();
        else if (c == '\r')
            m_carriageReturn = true;
        else
            Append(c);
    }
}

void ActionsParser::Finish() {
    if (m_carriageReturn) {
        m_carriageReturn = false;
        Append('\r');
    }
    EndLine();
}

void ActionsParser::Append(char c) {
    // The full buffer is judged only when a further character comes, so a line of exactly 255 is
    // reported once.
    if (m_length == kActionLineLimit)
        EndLine();
    m_line[static_cast<std::size_t>(m_length++)] = c;
}

void ActionsParser::EndLine() {
    std::string_view line(m_line.data(), static_cast<std::size_t>(m_length));
    // The view still points into m_line, which stays unchanged until the next Append.
    m_length = 0;
    line = line.substr(0, line.find('\0'));
    if (line.empty() || line.front() == kActionComment)
        return;
    // Only the first separator counts: "a=b=c" gives the name "a" and the text "b=c".
    const std::size_t nameEnd = line.find(kActionNameEnd);
    if (nameEnd == std::string_view::npos)
        m_sink.OnBadLine(line);
    else
        m_sink.OnAction(line.substr(0, nameEnd), line.substr(nameEnd + 1));
}

void ParseActions(std::span<const char> bytes, ActionsSink& sink) {
    ActionsParser parser(sink);
    parser.Feed(bytes);
    parser.Finish();
}
