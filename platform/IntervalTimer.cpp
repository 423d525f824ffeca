// SPDX-License-Identifier: MIT
#include "platform/IntervalTimer.h"

#include <QTimer>

// Forwards each timeout of an owned QTimer to the stored callback, which needs a running Qt event
// loop. Start on a running timer begins the interval anew.
CIntervalTimer::CIntervalTimer(std::function<void()> onTick)
    : m_onTick(std::move(onTick)), m_timer(std::make_unique<QTimer>()) {
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { m_onTick(); });
}

CIntervalTimer::~CIntervalTimer() = default;

void CIntervalTimer::Start(int milliseconds) {
    m_timer->start(milliseconds);
}

void CIntervalTimer::Stop() {
    m_timer->stop();
}

bool CIntervalTimer::Running() const {
    return m_timer->isActive();
}
