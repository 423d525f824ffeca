// SPDX-License-Identifier: MIT
// How fast one phone's motion texts (walks, postures, kicks) may reach the robot: a burst of a few, then one
// every kMotionEvery, so about ten a second however fast the page taps. A held walk sends its text once, and
// Stop is never paced. No clock of its own.
#pragma once

#include "platform/TickClock.h"

#include <algorithm>
#include <chrono>
#include <optional>

inline constexpr std::chrono::milliseconds kMotionEvery{100};
inline constexpr int kMotionBurst = 3;

class CMotionPace {
  public:
    // Whether a motion may go at now; one that may is counted.
    bool Take(TickTime now) {
        if (m_due && now < *m_due - (kMotionBurst - 1) * kMotionEvery)
            return false;
        m_due = std::max(m_due.value_or(now), now) + kMotionEvery;
        return true;
    }

  private:
    std::optional<TickTime> m_due; // when the bucket would be empty again
};
