// SPDX-License-Identifier: MIT
// Pictures a second over the last five seconds, from their arrival times. Fixed storage; no Qt.
#pragma once

#include "platform/TickClock.h"

#include <array>
#include <chrono>
#include <cstddef>

class CPictureRate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kWindow = std::chrono::seconds(5);

    // Forgets every arrival: counting starts at now.
    void Restart(Clock::time_point now);
    void Add(Clock::time_point arrival);
    // The arrivals of the last five seconds over five seconds; in the first seconds after Restart, over the
    // time since then, but never less than one second.
    double PerSecond(Clock::time_point now) const;

  private:
    // A picture a tick at most: more than the window's arrivals, with room for late ticks catching up.
    std::array<Clock::time_point, 3 * (kWindow / kTickInterval)> m_arrivals{};
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    Clock::time_point m_since{};
};
