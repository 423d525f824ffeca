// SPDX-License-Identifier: MIT
// A repeating timer on the UI thread's event loop for work that belongs to no window (the phone remote's
// watchdog). Ticks that fall due during a long tick do not pile up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class CRepeatTimer {
  public:
    explicit CRepeatTimer(std::function<void()> work);
    ~CRepeatTimer();
    CRepeatTimer(const CRepeatTimer&) = delete;
    CRepeatTimer& operator=(const CRepeatTimer&) = delete;

    void Start(std::chrono::milliseconds every);
    void Stop();

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
