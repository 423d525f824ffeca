// SPDX-License-Identifier: MIT
// The calls wait in a queue of ours, behind our own mutex, and an event descriptor that the UI thread's loop
// watches says that some are waiting. So the hand-over is one a thread checker can see, Qt's own queues
// having been built without it.
#include "platform/PostedCalls.h"

#include "platform/Socket.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <thread>

CPostTarget::CPostTarget() {
    if (const sys::Result made = sys::MakeWakeEvent(); !made.Failed())
        m_event = static_cast<int>(made.value);
    m_notifier = std::make_unique<QSocketNotifier>(m_event, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { RunWaiting(); });
}

CPostTarget::~CPostTarget() {
    m_notifier.reset();
    if (m_event != -1)
        sys::CloseWake(m_event);
}

void CPostTarget::Post(std::function<void()> call) const {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(call));
    }
    sys::SignalWake(m_event);
}

void CPostTarget::RunWaiting() {
    sys::ClearWake(m_event);
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard lock(m_mutex);
        calls.swap(m_waiting);
    }
    for (const std::function<void()>& call : calls)
        call();
}

void RunOffUiThread(const std::function<void()>& job) {
    QEventLoop loop;
    const CPostTarget target;
    std::thread worker([&] {
        job();
        target.Post([&loop] { loop.quit(); });
    });
    // The quit runs from inside exec(), however quickly the job ends: the loop looks at the event first.
    loop.exec();
    worker.join();
}
