// SPDX-License-Identifier: MIT
// Calls handed to the UI thread from any thread and run there in the order posted, between the UI's other
// messages; those still waiting when their target goes are dropped. Also the UI thread's way to wait for a
// job on another thread without freezing: the windows keep handling input and painting meanwhile.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

class CPostTarget {
  public:
    // On the UI thread, as is the destructor; nothing may post once the destructor has begun.
    CPostTarget();
    ~CPostTarget();
    CPostTarget(const CPostTarget&) = delete;
    CPostTarget& operator=(const CPostTarget&) = delete;

    // From any thread.
    void Post(std::function<void()> call) const;

  private:
    void RunWaiting();

    int m_event = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    mutable std::mutex m_mutex;
    mutable std::deque<std::function<void()>> m_waiting;
};

// Runs job on a thread of its own while the UI thread goes on in a nested event loop; returns once the job
// has ended.
void RunOffUiThread(const std::function<void()>& job);
