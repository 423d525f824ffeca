// SPDX-License-Identifier: MIT
// The desktop's watchdog over a phone's held walk: the page repeats "held" every 200 ms, and a walk whose
// repeats stop for 600 ms ends. A check that comes late (the UI thread was held up, say by a silent robot)
// judges nothing: the messages that arrived meanwhile are read first, and the next check judges.
#pragma once

#include "drive/DriveMotions.h"
#include "platform/TickClock.h"

#include <chrono>
#include <optional>

inline constexpr std::chrono::milliseconds kHeldRepeat{200};
inline constexpr std::chrono::milliseconds kHeldSilence{600};
inline constexpr std::chrono::milliseconds kWatchEvery{100};
// A check this long after the last one was held up.
inline constexpr std::chrono::milliseconds kWatchLate{300};

class CHeldWalk {
  public:
    void Press(WalkMotion motion, TickTime now) {
        m_motion = motion;
        m_last = now;
    }
    // A repeat of the walk held; a repeat of any other is not this walk's.
    void Repeat(WalkMotion motion, TickTime now) {
        if (m_motion == motion)
            m_last = now;
    }
    void Release() { m_motion.reset(); }
    bool Held() const { return m_motion.has_value(); }
    std::optional<WalkMotion> Motion() const { return m_motion; }
    bool Silent(TickTime now) const { return m_motion && now - m_last > kHeldSilence; }

  private:
    std::optional<WalkMotion> m_motion;
    TickTime m_last{};
};

// Whether a check at now may judge silences: false for the first check after a held-up loop.
class CWatchPace {
  public:
    bool Judge(TickTime now) {
        const bool onTime = m_last && now - *m_last <= kWatchLate;
        m_last = now;
        return onTime;
    }
    void Reset() { m_last.reset(); }

  private:
    std::optional<TickTime> m_last;
};
