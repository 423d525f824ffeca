// SPDX-License-Identifier: MIT
#include "session/SessionEntries.h"

#include "link/LinkTap.h"
#include "session/SessionTopics.h"

#include <algorithm>
#include <cstring>

namespace session {
namespace {

// Lays out the payloads of the recorder's queue entries as bytes, and reads the open and text ones
// back. A size function tells the producer how much to reserve and the matching Put function fills
// it, so both must apply the same cuts or the write runs past the reservation. Texts carry a
// two-byte length in front, while replies and answers take the raw message layout at once. The
// assertion ties the tap's end values to that layout's, because the recorder passes the one as the
// other by a plain cast.
static_assert(kRawWhole == static_cast<std::uint8_t>(ReplyEnd::Whole) &&
              kRawHungUp == static_cast<std::uint8_t>(ReplyEnd::HungUp) &&
              kRawTimedOut == static_cast<std::uint8_t>(ReplyEnd::TimedOut));

// Low byte first, as NextText reads it: 4096 goes out as 0x00, 0x10. A value above 65535 would
// lose its high bits, which is why texts are cut before they get here.
void PutU16(std::uint8_t*& out, std::size_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out += 2;
}

} // namespace

std::int64_t SteadyNs(std::chrono::steady_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

void PutEntryHead(std::uint8_t* entry, std::uint8_t kind, std::uint8_t robot, std::int64_t steadyNs) {
    entry[0] = kind;
    entry[1] = robot;
    // The time sits at byte 8 and ends the 16-byte head; bytes 2 to 7 are left as they were.
    // Copying with memcpy asks no alignment of the entry.
    std::memcpy(entry + 8, &steadyNs, sizeof steadyNs);
}

EntryHead EntryHeadOf(std::span<const std::uint8_t> entry) {
    EntryHead head{};
    head.kind = entry[0];
    head.robot = entry[1];
    std::memcpy(&head.steadyNs, entry.data() + 8, sizeof head.steadyNs);
    return head;
}

void CopyIn(std::uint8_t* out, const void* bytes, std::size_t count) {
    if (count != 0)
        std::memcpy(out, bytes, count);
}

void PutText(std::uint8_t*& out, std::string_view text) {
    PutU16(out, text.size());
    CopyIn(out, text.data(), text.size());
    out += text.size();
}

std::string_view NextText(std::span<const std::uint8_t>& in) {
    if (in.size() < 2)
        return {};
    // A length that claims more than is left is cut to what is there: a length of 10 with 5 bytes
    // behind it yields 5, so the subspan below stays in range.
    const std::size_t length = std::min<std::size_t>(in[0] | in[1] << 8, in.size() - 2);
    const std::string_view text(reinterpret_cast<const char*>(in.data() + 2), length);
    in = in.subspan(2 + length);
    return text;
}

std::string_view Cut(std::string_view text) {
    return text.substr(0, kMostTextBytes);
}

std::size_t OpenEntryBytes(std::string_view where, const McapPairs& metadata) {
    // Two flag bytes and the length of where, then four length bytes for each pair: a 10-byte path
    // with the pair panel/A1 takes 4 + 10 + 4 + 5 + 2 = 25 bytes.
    std::size_t bytes = 2 + 2 + std::min(where.size(), kMostTextBytes);
    for (const auto& [key, value] : metadata)
        bytes += 4 + std::min(key.size(), kMostTextBytes) + std::min(value.size(), kMostTextBytes);
    return bytes;
}

void PutOpen(std::uint8_t* out, bool viewable, int robots, std::string_view where,
             const McapPairs& metadata) {
    *out++ = viewable ? 1 : 0;
    *out++ = static_cast<std::uint8_t>(robots);
    PutText(out, Cut(where));
    for (const auto& [key, value] : metadata) {
        PutText(out, Cut(key));
        PutText(out, Cut(value));
    }
}

OpenEntry ReadOpen(std::span<const std::uint8_t> payload) {
    OpenEntry open;
    if (payload.size() < 2)
        return open;
    open.viewable = payload[0] != 0;
    open.robots = std::clamp<int>(payload[1], 1, kMostSessionRobots);
    payload = payload.subspan(2);
    open.where = std::string(NextText(payload));
    // A pair has at least its two lengths, so fewer than 4 bytes left end the list.
    while (payload.size() >= 4) {
        std::string key(NextText(payload));
        std::string value(NextText(payload));
        open.metadata.emplace_back(std::move(key), std::move(value));
    }
    return open;
}

std::size_t ReplyEntryBytes(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                            std::span<const std::uint8_t> body) {
    return RawBytes(std::min(request.size(), kMostRawRequestBytes), head.size() + body.size());
}

void PutReplyEntry(std::uint8_t* out, std::span<const std::uint8_t> request,
                   std::span<const std::uint8_t> head, std::span<const std::uint8_t> body, std::uint8_t end) {
    // The same cut as in ReplyEntryBytes; head and body go in whole, one behind the other, as the
    // reply's bytes.
    const std::size_t requestBytes = std::min(request.size(), kMostRawRequestBytes);
    out = PutRawHead(out, end, requestBytes);
    CopyIn(out, request.data(), requestBytes);
    CopyIn(out + requestBytes, head.data(), head.size());
    CopyIn(out + requestBytes + head.size(), body.data(), body.size());
}

// The query as it went out, with its zero.
std::size_t AnswerEntryBytes(std::string_view query, std::span<const std::uint8_t> answer) {
    return RawBytes(std::min(query.size() + 1, kMostRawRequestBytes), answer.size());
}

void PutAnswerEntry(std::uint8_t* out, std::string_view query, std::span<const std::uint8_t> answer,
                    std::uint8_t end) {
    // The zero is counted before the cut and so survives it: a query of 3 characters takes 4
    // bytes, and one that is too long loses characters from its end instead.
    const std::size_t queryBytes = std::min(query.size() + 1, kMostRawRequestBytes);
    out = PutRawHead(out, end, queryBytes);
    CopyIn(out, query.data(), queryBytes - 1);
    out[queryBytes - 1] = 0;
    CopyIn(out + queryBytes, answer.data(), answer.size());
}

std::size_t TextEntryBytes(std::string_view text, std::string_view source) {
    return 1 + 4 + Cut(text).size() + Cut(source).size();
}

void PutTextEntry(std::uint8_t* out, std::string_view text, std::string_view source, bool sent) {
    *out++ = sent ? 1 : 0;
    PutText(out, Cut(source));
    PutText(out, Cut(text));
}

// Source and text are views into the payload, valid only while the entry's bytes stay in place;
// ReadOpen copies its strings instead. The order, source before text, is that of PutTextEntry.
TextEntry ReadText(std::span<const std::uint8_t> payload) {
    TextEntry entry;
    if (payload.empty())
        return entry;
    entry.sent = payload[0] != 0;
    payload = payload.subspan(1);
    entry.source = NextText(payload);
    entry.text = NextText(payload);
    return entry;
}

} // namespace session
