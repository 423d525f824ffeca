// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM, handled on the UI thread: the signal handler only writes a byte to a pipe that the
// event loop watches. A second signal ends the process at once, as the signal does by default.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// The signal half, without the event loop: while it lives, a first SIGINT or SIGTERM writes one byte to
// the pipe and a second one ends the process. One at a time per process.
class CStopSignalPipe {
  public:
    CStopSignalPipe();
    ~CStopSignalPipe(); // puts the former handlers back
    CStopSignalPipe(const CStopSignalPipe&) = delete;
    CStopSignalPipe& operator=(const CStopSignalPipe&) = delete;

    bool Installed() const { return m_readFd != -1; }
    int ReadFd() const { return m_readFd; }

  private:
    int m_readFd = -1;
};

class CStopSignals {
  public:
    // onStop runs on the UI thread, once, when the event loop next turns after the first signal.
    explicit CStopSignals(std::function<void()> onStop);
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

  private:
    CStopSignalPipe m_pipe;
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
