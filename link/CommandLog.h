// SPDX-License-Identifier: MIT
// The record of the command channel: the last 500 texts sent, each with its time and, for a variable query,
// its answer or why there was none. Fixed storage, filled where the link sends; recording never allocates.
// Any thread may record or read: the link's worker notes answers while the window reads the log.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

inline constexpr int kCommandLogEntries = 500;
// Texts and answers longer than these are kept cut, and marked so.
inline constexpr int kLoggedTextSize = 256;
inline constexpr int kLoggedAnswerSize = 128;
inline constexpr int kLoggedSourceSize = 48;

enum class CommandOutcome : std::uint8_t {
    Sent,      // handed to the connection; nothing is read back for a command
    NotSent,   // the send failed, or the link was closed
    Answered,  // a query's value arrived
    NoEcho,    // a query's echo did not arrive
    WrongEcho, // the echo did not begin with the query
    NoValue,   // the echo came, the value did not
};

struct LoggedCommand {
    std::uint64_t sequence = 0; // 1 for the first text recorded, one more for each after it
    std::chrono::system_clock::time_point time;
    std::array<char, kLoggedTextSize> text{};
    bool textCut = false;
    CommandOutcome outcome = CommandOutcome::Sent;
    std::array<char, kLoggedAnswerSize> answer{}; // the value text, when Answered
    std::array<char, kLoggedSourceSize>
        source{}; // who asked for it ("key W", "button Fwd"); empty for the program's own
};

class CCommandLog {
  public:
    // Records a text as it goes out and returns its sequence number; the oldest entry goes beyond 500.
    std::uint64_t RecordText(const char* text, bool sent, std::string_view source = {});
    // A query's outcome, noted on the text recorded under sequence; nothing when that entry has gone.
    void RecordAnswer(std::uint64_t sequence, const char* value);
    void RecordFailure(std::uint64_t sequence, CommandOutcome why);

    std::size_t Count() const;
    // Oldest first; index below Count(). A copy: the entry may change as soon as it is read.
    LoggedCommand At(std::size_t index) const;
    // The entries numbered from sequence on, oldest first.
    std::vector<LoggedCommand> From(std::uint64_t sequence) const;
    // The number the next text will get: a reader that has seen everything below it is up to date.
    std::uint64_t NextSequence() const;
    void Clear();

  private:
    const LoggedCommand& Slot(std::size_t index) const {
        return m_entries[(m_first + index) % m_entries.size()];
    }
    LoggedCommand* Find(std::uint64_t sequence);

    mutable std::mutex m_mutex;
    std::array<LoggedCommand, kCommandLogEntries> m_entries{};
    std::size_t m_first = 0;
    std::size_t m_count = 0;
    std::uint64_t m_next = 1;
};
