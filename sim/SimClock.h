// SPDX-License-Identifier: MIT
// The simulator's clock: real monotonic time, or frozen time that only explicit steps move on, so that a
// test sees the same world for the same commands.
#pragma once

#include <chrono>
#include <cstdint>

namespace sim {

class CSimClock {
  public:
    explicit CSimClock(bool still);
    std::int64_t NowMicros() const;
    void Step(std::int64_t micros) { m_offset += micros; }

  private:
    bool m_still;
    std::chrono::steady_clock::time_point m_start;
    std::int64_t m_offset = 0;
};

} // namespace sim
