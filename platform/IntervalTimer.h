// SPDX-License-Identifier: MIT
// A repeating timer on the UI thread that belongs to no window, for work that polls between ticks (the game
// controller's events). Ticks that fall due during a long tick do not pile up.
#pragma once

#include <functional>
#include <memory>

class QTimer;

class CIntervalTimer {
  public:
    explicit CIntervalTimer(std::function<void()> onTick);
    ~CIntervalTimer();
    CIntervalTimer(const CIntervalTimer&) = delete;
    CIntervalTimer& operator=(const CIntervalTimer&) = delete;

    void Start(int milliseconds);
    void Stop();
    bool Running() const;

  private:
    std::function<void()> m_onTick;
    std::unique_ptr<QTimer> m_timer;
};
