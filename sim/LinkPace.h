// SPDX-License-Identifier: MIT
// A slow link in front of the telemetry port: each reply starts a delay after its request and its bytes
// leave no faster than the rate allows, a segment at a time. Only the arithmetic; the server does the writes.
#pragma once

#include <chrono>
#include <cstddef>

namespace sim {

inline constexpr int kMaxLinkRate = 1'000'000; // kilobytes a second
inline constexpr int kMaxLinkDelayMs = 60'000;
// Bytes that leave together: one TCP segment on an Ethernet-sized link.
inline constexpr std::size_t kLinkSegment = 1460;

struct LinkPace {
    int kilobytesPerSecond = 0; // 0 for no limit
    int delayMs = 0;

    bool Off() const { return kilobytesPerSecond == 0 && delayMs == 0; }
};

// The link of one connection: when the bytes of its current reply have crossed it.
class CPacedLink {
  public:
    using Clock = std::chrono::steady_clock;

    // A reply taken at `now`: nothing of it has crossed before the delay is over.
    void Start(const LinkPace& pace, Clock::time_point now) {
        m_crossed = now + std::chrono::milliseconds(pace.delayMs);
    }
    // When the next `bytes` will have crossed, so that they may be handed to the socket.
    Clock::time_point DueFor(const LinkPace& pace, std::size_t bytes) const {
        return m_crossed + Crossing(pace, bytes);
    }
    // `bytes` were handed to the socket; the time after them is the link's, even when they left late.
    void Sent(const LinkPace& pace, std::size_t bytes) { m_crossed += Crossing(pace, bytes); }

  private:
    static std::chrono::nanoseconds Crossing(const LinkPace& pace, std::size_t bytes) {
        if (pace.kilobytesPerSecond <= 0)
            return {};
        // A kilobyte a second is a byte a millisecond.
        return std::chrono::nanoseconds(static_cast<long long>(bytes) * 1'000'000 / pace.kilobytesPerSecond);
    }

    Clock::time_point m_crossed{};
};

} // namespace sim
