// SPDX-License-Identifier: MIT
// Framing of telemetry replies, with the faults a misbehaving robot shows.
#include "sim/ReplyFramer.h"

#include "sim/Protocol.h"

#include <algorithm>

namespace sim {
namespace {

// Turns a camera frame's magic 0x05010010 into 0x06010010 (its top byte is its last) in the reply framed from
// start.
void SpoilMagic(std::vector<std::uint8_t>& reply, std::size_t start) {
    constexpr std::size_t kTopByte = kReplyLengthSize + sizeof kCameraFrameMagic - 1;
    // Leaves a reply alone that is too short to hold the whole magic. The XOR turns 0x05 into
    // 0x06.
    if (reply.size() > start + kTopByte)
        reply[start + kTopByte] ^= 0x03;
}

} // namespace

// Lowest byte first: 0x00000102 is appended as 02 01 00 00.
void AppendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The options are kept by reference and must outlive the framer; the number of empty replies is
// copied, because TakeEmpty counts it down.
CReplyFramer::CReplyFramer(const SimOptions& options)
    : m_options(options), m_emptyLeft(options.emptyReplies) {}

// Each true uses up one empty reply, so it is to be asked once per request.
bool CReplyFramer::TakeEmpty() {
    if (m_emptyLeft <= 0)
        return false;
    --m_emptyLeft;
    return true;
}

// Appends to out, which may already hold earlier replies; start marks where this one begins, so
// that the faults touch nothing before it.
void CReplyFramer::Frame(std::uint8_t request, std::span<const std::uint8_t> payload,
                         std::vector<std::uint8_t>& out) const {
    const std::size_t start = out.size();
    const bool camera = request == kCameraFrameRequest;
    // The byte goes before the length is written, so length and payload agree with each other and
    // only the frame's expected size is missed.
    if (camera && m_options.wrongLength && !payload.empty())
        payload = payload.first(payload.size() - 1);
    AppendLittleEndian32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (camera && m_options.wrongMagic)
        SpoilMagic(out, start);
    // Comes last and counts from the length field on: a cut of 2 leaves half of that field, and a
    // cut past the end leaves the reply whole.
    if (m_options.cutReply)
        out.resize(start + std::min(out.size() - start, static_cast<std::size_t>(*m_options.cutReply)));
}

bool BreakReply(ReplyFault fault, std::vector<std::uint8_t>& reply) {
    constexpr std::size_t kLengthSize = kReplyLengthSize;
    const auto setLength = [&reply](std::uint32_t length) {
        for (std::size_t i = 0; i < kLengthSize; ++i)
            reply[i] = static_cast<std::uint8_t>(length >> (8 * i));
    };
    // Cut short of its length field already (--cut-reply), a reply has no length or magic left to break.
    if (reply.size() < kLengthSize && fault != ReplyFault::Cut && fault != ReplyFault::Close)
        return false;
    // Wraps round for a Cut or Close reply shorter than its length field, but those two cases do
    // not use it.
    const std::size_t payload = reply.size() - kLengthSize;
    switch (fault) {
    case ReplyFault::Cut:
    case ReplyFault::Close:
        // Half of the whole reply, length field included: 4 + 100 bytes become 52, while the field
        // still announces 100.
        reply.resize(reply.size() / 2);
        return fault == ReplyFault::Close;
    case ReplyFault::LengthMinusOne:
        // Reads as -1 in the signed length field; the payload still follows.
        setLength(0xFFFFFFFFu);
        break;
    case ReplyFault::LengthZero:
        reply.resize(kLengthSize);
        setLength(0);
        break;
    case ReplyFault::LengthOneMore:
        // Length and payload grow together: 100 bytes are announced as 101 and a zero byte is
        // added, so the client gets a complete reply of the wrong size.
        setLength(static_cast<std::uint32_t>(payload + 1));
        reply.push_back(0);
        break;
    case ReplyFault::LengthMost:
        // The largest positive signed length, far more than the bytes that follow.
        setLength(0x7FFFFFFFu);
        break;
    case ReplyFault::BadMagic:
        SpoilMagic(reply, 0);
        break;
    case ReplyFault::None:
    case ReplyFault::Silent:
        break;
    }
    return false;
}

} // namespace sim
