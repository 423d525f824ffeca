// SPDX-License-Identifier: MIT
// Framed binary requests of the telemetry channel: a request code, then a little-endian length and payload.
#include "link/LinkSocket.h"

#include "link/TickWaits.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::int32_t LittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

void RetryPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
}

} // namespace

int CLinkSocket::Request(int code, void* buffer, int minimum, int maximum) {
    if (TickRequestsEnded())
        return -1;
    Drain();
    const auto request = static_cast<std::uint8_t>(code);
    if (!Send(&request, 1))
        return -1;
    std::uint8_t header[kReplyLengthSize];
    if (!ReadExact(header, sizeof header))
        return -1;
    const std::int32_t length = LittleEndian32(header);
    if (length == 0)
        return 0;
    if (length < minimum || length > maximum)
        return -1;
    if (!ReadExact(buffer, length))
        return -1;
    return length;
}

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
    return static_cast<std::uint32_t>(LittleEndian32(buffer.data())) == kCameraFrameMagic;
}

bool CLinkSocket::GetColorMap(std::span<std::uint8_t, kColorMapSize> buffer) {
    if (!RequestRetry(kColorMapRequest, buffer.data(), kColorMapSize))
        return false;
    std::memset(buffer.data() + kClearedMapOffset, 0, kClearedMapCount);
    return true;
}

bool CLinkSocket::ReadTelemetryBlock(int index, void* buffer, int size) {
    if (TickRequestsEnded())
        return false;
    Drain();
    const std::uint8_t request[2] = {kTelemetryBlockRequest, static_cast<std::uint8_t>(index)};
    if (!Send(request, sizeof request))
        return false;
    std::uint8_t header[kReplyLengthSize];
    if (!ReadExact(header, sizeof header) || LittleEndian32(header) != size) {
        RetryPause();
        Drain();
        return false;
    }
    return ReadExact(buffer, size);
}
