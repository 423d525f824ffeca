// SPDX-License-Identifier: MIT
// Framed binary requests of the telemetry channel: a request code, then a little-endian length and payload.
#include "link/LinkSocket.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Sends short binary requests and reads replies whose first four bytes give the payload's length.
// The camera, colour map and sound calls go through Request, the first two by way of RequestRetry,
// which asks again after an empty reply. ReadTelemetryBlock does its own exchange because its
// request carries a second byte. Both exchanges hand what was sent and received to TapReply.
std::int32_t LittleEndian32(const std::uint8_t* bytes) {
    // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would not
    // fit a signed int. Bytes 00 01 00 00 give 256.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

void RetryPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
}

} // namespace

// Returns the payload's length, 0 when the robot answers with an empty payload, or -1 for a failed
// exchange or a length outside minimum to maximum. buffer must hold maximum bytes.
int CLinkSocket::Request(int code, void* buffer, int minimum, int maximum) {
    if (!CatchUp(std::chrono::steady_clock::now() + kReadDeadline))
        return -1;
    // Drained before the send, so that this request's own reply cannot be discarded.
    Drain();
    const auto request = static_cast<std::uint8_t>(code);
    if (!Send(&request, 1))
        return -1;
    std::uint8_t header[kReplyLengthSize];
    const std::span<const std::uint8_t> sent(&request, 1);
    if (!ReadExact(header, sizeof header)) {
        // m_lastRead counts the bytes of the latest read, so a header cut short is reported with
        // only the bytes that came.
        TapReply(sent, std::span(header).first(static_cast<std::size_t>(m_lastRead)), {}, EndOfRead());
        NoteGaveUp();
        return -1;
    }
    const std::int32_t length = LittleEndian32(header);
    // A length refused is left unread, as the robot's bytes after it are.
    if (length == 0 || length < minimum || length > maximum) {
        // Zero is told apart from other refused lengths because RequestRetry tries again on 0 but
        // gives up on -1.
        TapReply(sent, header, {}, ReplyEnd::Whole);
        return length == 0 ? 0 : -1;
    }
    const bool whole = ReadExact(buffer, length);
    TapReply(sent, header, {static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(m_lastRead)},
             whole ? ReplyEnd::Whole : EndOfRead());
    if (!whole)
        NoteGaveUp();
    return whole ? length : -1;
}

// Minimum and maximum are both size, so a true result means the buffer was filled exactly. The
// pause also follows the last empty reply.
bool CLinkSocket::RequestRetry(int code, void* buffer, int size) {
    for (int attempt = 0; attempt < kRequestAttempts; ++attempt) {
        const int got = Request(code, buffer, size, size);
        if (got == -1)
            return false;
        if (got != 0)
            return true;
        RetryPause();
    }
    return false;
}

bool CLinkSocket::GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize> buffer) {
    if (!RequestRetry(kCameraFrameRequest, buffer.data(), kCameraFrameSize))
        return false;
    // The magic is the payload's first four bytes, 10 00 01 05 in hex as they arrive.
    return static_cast<std::uint32_t>(LittleEndian32(buffer.data())) == kCameraFrameMagic;
}

bool CLinkSocket::GetColorMap(std::span<std::uint8_t, kColorMapSize> buffer) {
    if (!RequestRetry(kColorMapRequest, buffer.data(), kColorMapSize))
        return false;
    // Row 71 of 88 bytes starts at 6248, so bytes 6248 to 6263 are cleared.
    std::memset(buffer.data() + kClearedMapOffset, 0, kClearedMapCount);
    return true;
}

int CLinkSocket::GetAudioFrames(std::span<std::uint8_t, kAudioReplySize> buffer) {
    const int length =
        Request(kAudioRequest, buffer.data(), kAudioFrameSize, static_cast<int>(buffer.size()));
    // Taken as unsigned, a failure (-1) counts far more frames than a reply can hold and is refused below.
    const auto bytes = static_cast<std::uint32_t>(length);
    const std::uint32_t frames = bytes / kAudioFrameSize;
    // 4112 bytes are 2 frames; 5000 also divide to 2, but 2 * 2056 is not 5000, so the reply is
    // refused. An empty reply, a failure and a refusal all return 0.
    if (frames == 0 || frames > kMostAudioFrames || frames * kAudioFrameSize != bytes)
        return 0;
    return static_cast<int>(frames);
}

bool CLinkSocket::ReadTelemetryBlock(int index, void* buffer, int size) {
    if (!CatchUp(std::chrono::steady_clock::now() + kReadDeadline))
        return false;
    Drain();
    const std::uint8_t request[2] = {kTelemetryBlockRequest, static_cast<std::uint8_t>(index)};
    if (!Send(request, sizeof request))
        return false;
    std::uint8_t header[kReplyLengthSize];
    const bool headCame = ReadExact(header, sizeof header);
    // Only the exact size is accepted. Any other length leaves its payload unread, hence the pause
    // and the second Drain before returning.
    if (!headCame || LittleEndian32(header) != size) {
        TapReply(request, std::span(header).first(static_cast<std::size_t>(m_lastRead)), {},
                 headCame ? ReplyEnd::Whole : EndOfRead());
        if (!headCame)
            NoteGaveUp();
        RetryPause();
        Drain();
        return false;
    }
    const bool whole = ReadExact(buffer, size);
    TapReply(request, header,
             {static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(m_lastRead)},
             whole ? ReplyEnd::Whole : EndOfRead());
    if (!whole)
        NoteGaveUp();
    return whole;
}
