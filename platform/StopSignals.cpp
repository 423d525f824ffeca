// SPDX-License-Identifier: MIT
#include "platform/StopSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns SIGINT and SIGTERM into a callback on the Qt event loop. The handler writes one byte to a
// pipe, whose read end a socket notifier watches, so the callback runs as ordinary code outside
// the signal handler. A second signal ends the process by the default action, even if the loop is
// stuck.
constexpr std::array<int, 2> kStopSignals = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_caught = 0;
// Also marks the handlers as installed: -1 means no pipe is active.
int g_writeFd = -1;
std::array<struct sigaction, kStopSignals.size()> g_former{};

// Only async-signal-safe calls here.
void OnStopSignal(int signal) {
    if (g_caught != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal); // delivered, with its default action, as this handler returns
        return;
    }
    g_caught = 1;
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

CStopSignalPipe::CStopSignalPipe() {
    int fds[2];
    // Only one pipe can be active, as the handler's state is global; another object stays
    // uninstalled.
    if (g_writeFd != -1 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    // Set before the handlers go in, so the first signal already has somewhere to write.
    g_writeFd = fds[1];
    g_caught = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &action, &g_former[i]);
}

CStopSignalPipe::~CStopSignalPipe() {
    if (m_readFd == -1)
        return;
    // The former handlers return before the pipe closes, so OnStopSignal is no longer installed
    // when its descriptor goes.
    for (std::size_t i = 0; i < kStopSignals.size(); ++i)
        ::sigaction(kStopSignals[i], &g_former[i], nullptr);
    ::close(m_readFd);
    ::close(g_writeFd);
    g_writeFd = -1;
    g_caught = 0;
}

CStopSignals::CStopSignals(std::function<void()> onStop) : m_onStop(std::move(onStop)) {
    if (!m_pipe.Installed())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe.ReadFd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        // Empties the pipe; being non-blocking, the read fails once nothing is left and ends the
        // loop.
        while (::read(m_pipe.ReadFd(), bytes, sizeof bytes) > 0) {
        }
        // Disabled before the callback, so it runs at most once even if it starts a nested event
        // loop.
        m_notifier->setEnabled(false);
        if (m_onStop)
            m_onStop();
    });
}

CStopSignals::~CStopSignals() = default;
