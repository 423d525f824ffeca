// SPDX-License-Identifier: MIT
#include "link/CommandLog.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies as much as fits with its terminator; true when the text had to be cut.
template <std::size_t N> bool CopyCut(std::array<char, N>& to, const char* text) {
    // The terminator needs one place: with N = 256, a text of 255 characters is kept whole, and
    // one of 256 loses its last.
    const std::size_t length = std::strlen(text);
    const std::size_t kept = length < N ? length : N - 1;
    std::memcpy(to.data(), text, kept);
    to[kept] = '\0';
    return kept < length;
}

} // namespace

std::uint64_t CCommandLog::RecordText(const char* text, bool sent, std::string_view source) {
    const std::lock_guard lock(m_mutex);
    // The slot after the newest entry. In a full log that is the oldest one's: with m_first 3 and
    // m_count 500 it is (503 % 500) = 3, and m_first then moves on to 4.
    const std::size_t slot = (m_first + m_count) % m_entries.size();
    if (m_count < m_entries.size())
        ++m_count;
    else
        m_first = (m_first + 1) % m_entries.size();
    LoggedCommand& entry = m_entries[slot];
    entry.sequence = m_next++;
    entry.time = std::chrono::system_clock::now();
    entry.textCut = CopyCut(entry.text, text);
    entry.outcome = sent ? CommandOutcome::Sent : CommandOutcome::NotSent;
    // The slot may have held an older entry, so its answer must not show under the new text.
    entry.answer[0] = '\0';
    const std::size_t kept = std::min(source.size(), entry.source.size() - 1);
    std::copy_n(source.begin(), kept, entry.source.begin()); // an empty view may hold no pointer at all
    entry.source[kept] = '\0';
    return entry.sequence;
}

void CCommandLog::RecordAnswer(std::uint64_t sequence, const char* value) {
    const std::lock_guard lock(m_mutex);
    if (LoggedCommand* entry = Find(sequence)) {
        entry->outcome = CommandOutcome::Answered;
        CopyCut(entry->answer, value);
    }
}

void CCommandLog::RecordFailure(std::uint64_t sequence, CommandOutcome why) {
    const std::lock_guard lock(m_mutex);
    if (LoggedCommand* entry = Find(sequence))
        entry->outcome = why;
}

std::size_t CCommandLog::Count() const {
    const std::lock_guard lock(m_mutex);
    return m_count;
}

LoggedCommand CCommandLog::At(std::size_t index) const {
    const std::lock_guard lock(m_mutex);
    return Slot(index);
}

std::vector<LoggedCommand> CCommandLog::From(std::uint64_t sequence) const {
    const std::lock_guard lock(m_mutex);
    std::vector<LoggedCommand> entries;
    for (std::size_t i = 0; i < m_count; ++i)
        if (Slot(i).sequence >= sequence)
            entries.push_back(Slot(i));
    return entries;
}

std::uint64_t CCommandLog::NextSequence() const {
    const std::lock_guard lock(m_mutex);
    return m_next;
}

void CCommandLog::Clear() {
    const std::lock_guard lock(m_mutex);
    // m_next runs on, so numbers are not reused: an answer to a query recorded before the clearing
    // finds no entry instead of a newer one.
    m_first = 0;
    m_count = 0;
}

// The caller holds m_mutex, and the pointer is good only while it does, since the next text
// recorded may reuse the slot.
LoggedCommand* CCommandLog::Find(std::uint64_t sequence) {
    if (m_count == 0)
        return nullptr;
    const std::uint64_t oldest = Slot(0).sequence;
    if (sequence < oldest || sequence >= m_next)
        return nullptr;
    // Entries held have consecutive numbers, so the distance from the oldest is the index: with 41
    // the oldest, 45 lies four slots after m_first.
    return &m_entries[(m_first + static_cast<std::size_t>(sequence - oldest)) % m_entries.size()];
}
