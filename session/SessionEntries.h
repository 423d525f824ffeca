// SPDX-License-Identifier: MIT
// The entries of the session recorder's queue: a kind, its steady-clock time, then the bytes of what the tap
// or the UI thread handed in. Written in place by the producer, read in place by the writer's thread. No Qt.
#pragma once

#include "session/McapWriter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace session {

enum EntryKind : std::uint8_t { kOpenFolder, kOpenFile, kReply, kText, kAnswer, kFinish };

struct EntryHead {
    std::uint8_t kind;
    std::uint8_t robot; // of a team's session; 0 otherwise
    std::int64_t steadyNs;
};
constexpr std::size_t kEntryHeadBytes = 16;

// Texts longer than this are kept cut: a command text is far shorter.
constexpr std::size_t kMostTextBytes = 4096;
// Room that messages leave free, so that finishing a file is never refused (an entry's head, rounded, and
// the wrap at the end of the ring).
constexpr std::size_t kFinishRoom = 64;

std::int64_t SteadyNs(std::chrono::steady_clock::time_point when);

// The head at the entry's start, and the entry's payload after it.
void PutEntryHead(std::uint8_t* entry, std::uint8_t kind, std::uint8_t robot, std::int64_t steadyNs);
EntryHead EntryHeadOf(std::span<const std::uint8_t> entry);

// An empty span's data may be null, which memcpy must not see.
void CopyIn(std::uint8_t* out, const void* bytes, std::size_t count);
void PutText(std::uint8_t*& out, std::string_view text);
// The next text of in, which moves past it; empty when in is too short.
std::string_view NextText(std::span<const std::uint8_t>& in);
std::string_view Cut(std::string_view text);

// Opening a file: whether the viewable pictures are kept, how many robots, where, and the session's metadata.
struct OpenEntry {
    bool viewable = true;
    int robots = 1;
    std::string where;
    McapPairs metadata;
};
std::size_t OpenEntryBytes(std::string_view where, const McapPairs& metadata);
void PutOpen(std::uint8_t* out, bool viewable, int robots, std::string_view where, const McapPairs& metadata);
OpenEntry ReadOpen(std::span<const std::uint8_t> payload);

// A reply and an answer, as the raw messages of the file lay them out: the request cut to what the layout
// holds, and for an answer the query's text with its zero.
std::size_t ReplyEntryBytes(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                            std::span<const std::uint8_t> body);
void PutReplyEntry(std::uint8_t* out, std::span<const std::uint8_t> request,
                   std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, std::uint8_t end);
std::size_t AnswerEntryBytes(std::string_view query, std::span<const std::uint8_t> answer);
void PutAnswerEntry(std::uint8_t* out, std::string_view query, std::span<const std::uint8_t> answer,
                    std::uint8_t end);

// A text on the command channel.
struct TextEntry {
    bool sent = false;
    std::string_view source, text;
};
std::size_t TextEntryBytes(std::string_view text, std::string_view source);
void PutTextEntry(std::uint8_t* out, std::string_view text, std::string_view source, bool sent);
TextEntry ReadText(std::span<const std::uint8_t> payload);

} // namespace session
