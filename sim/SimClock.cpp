// SPDX-License-Identifier: MIT
// Real or frozen time, counted in microseconds from the simulator's start.
#include "sim/SimClock.h"

namespace sim {

CSimClock::CSimClock(bool still) : m_still(still), m_start(std::chrono::steady_clock::now()) {}

std::int64_t CSimClock::NowMicros() const {
    if (m_still)
        return m_offset;
    auto elapsed = std::chrono::steady_clock::now() - m_start;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() + m_offset;
}

} // namespace sim
