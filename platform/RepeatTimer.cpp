// SPDX-License-Identifier: MIT
#include "platform/RepeatTimer.h"

#include <QTimer>

// Wraps a QTimer whose timeout runs the stored work; the timer is destroyed with the object, so
// ticks end there.
class CRepeatTimer::Impl {
  public:
    QTimer timer;
};

CRepeatTimer::CRepeatTimer(std::function<void()> work) : m_impl(std::make_unique<Impl>()) {
    QObject::connect(&m_impl->timer, &QTimer::timeout, [work = std::move(work)] { work(); });
}

CRepeatTimer::~CRepeatTimer() = default;

// Starting a timer that is already running restarts it with the new interval.
void CRepeatTimer::Start(std::chrono::milliseconds every) {
    m_impl->timer.start(every);
}

void CRepeatTimer::Stop() {
    m_impl->timer.stop();
}
