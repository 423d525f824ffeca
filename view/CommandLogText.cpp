// SPDX-License-Identifier: MIT
#include "view/CommandLogText.h"

#include "platform/LocalTime.h"

#include <cstdio>

namespace {

// Builds one log line in a buffer the caller owns, without allocating for the line itself.
// FormatLogLine adds time, text, outcome and source in that order through a LineWriter, which
// keeps the buffer terminated after each character and drops what no longer fits. Text, answer and
// source go through the escaping path, while fixed wording is put as it is.
class LineWriter {
  public:
    explicit LineWriter(std::span<char> out) : m_out(out) {
        if (!m_out.empty())
            m_out[0] = '\0';
    }

    void Put(const char* text) {
        for (; *text != '\0'; ++text)
            PutChar(*text);
    }
    // Control bytes would break the line or vanish; they are shown by their value instead.
    void PutShown(const char* text) {
        for (; *text != '\0'; ++text) {
            // Unsigned, because a plain char may be signed: UTF-8 bytes from 0x80 up would then be
            // negative and be escaped as control bytes.
            const auto byte = static_cast<unsigned char>(*text);
            if (byte < 0x20 || byte == 0x7F) {
                // Four characters and the terminator: a newline becomes \x0A.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                Put(escaped);
            } else {
                PutChar(*text);
            }
        }
    }

  private:
    void PutChar(char c) {
        // Keeps one place for the terminator: a span of 4 takes 3 characters, and an empty span
        // takes none.
        if (m_length + 1 >= m_out.size())
            return;
        m_out[m_length++] = c;
        m_out[m_length] = '\0';
    }

    std::span<char> m_out;
    std::size_t m_length = 0;
};

const char* FailureText(CommandOutcome outcome) {
    switch (outcome) {
    case CommandOutcome::NoEcho:
        return "no answer";
    case CommandOutcome::WrongEcho:
        return "wrong echo";
    case CommandOutcome::NoValue:
        return "no value after the echo";
    default:
        // Null means there is no failure to report, and FormatLogLine then adds nothing for the
        // outcome.
        return nullptr;
    }
}

} // namespace

const char* FormatLogLine(const LoggedCommand& entry, std::span<char> out) {
    LineWriter line(out);
    line.Put(ClockTimeWithMilliseconds(ToLocalDateTime(entry.time)).data());
    line.Put("  ");
    if (entry.text[0] == '\0')
        line.Put("(empty text)");
    line.PutShown(entry.text.data());
    if (entry.textCut)
        line.Put("\u2026");
    if (entry.outcome == CommandOutcome::NotSent) {
        line.Put("  (not sent)");
    } else if (entry.outcome == CommandOutcome::Answered) {
        line.Put("  \u2192 ");
        line.PutShown(entry.answer.data());
    } else if (const char* failure = FailureText(entry.outcome)) {
        line.Put("  \u2192 failed: ");
        line.Put(failure);
    }
    if (entry.source[0] != '\0') {
        line.Put("  [");
        line.PutShown(entry.source.data());
        line.Put("]");
    }
    return out.data();
}
