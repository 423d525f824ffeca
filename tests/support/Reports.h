// SPDX-License-Identifier: MIT
// Counts what another thread reports (a worker's hand-over, a check's end), for a test to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class Reports {
  public:
    // The call the other thread makes, once per report.
    std::function<void()> Counter() {
        return [this] {
            const std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }
    // Waits (bounded) until count reports have come; false when they have not.
    bool WaitFor(int count, std::chrono::seconds bound = std::chrono::seconds(25)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_count >= count; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};
