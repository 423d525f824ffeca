// SPDX-License-Identifier: MIT
#include "platform/PostedCalls.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <thread>

CPostTarget::CPostTarget() : m_context(std::make_unique<QObject>()) {}

CPostTarget::~CPostTarget() = default;

void CPostTarget::Post(std::function<void()> call) const {
    QMetaObject::invokeMethod(m_context.get(), std::move(call), Qt::QueuedConnection);
}

void RunOffUiThread(const std::function<void()>& job) {
    QEventLoop loop;
    const CPostTarget target;
    std::thread worker([&] {
        job();
        target.Post([&loop] { loop.quit(); });
    });
    // The quit is posted after the loop has started, whatever the job's speed: it runs from inside exec().
    loop.exec();
    worker.join();
}
