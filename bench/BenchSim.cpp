// SPDX-License-Identifier: MIT
#include "bench/BenchSim.h"

#include "drive/DriveMotions.h"

#include <string_view>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VELKARO_SIM_PATH
#error "VELKARO_SIM_PATH must name the velkaro-sim executable"
#endif

// Waits on a running Qt event loop and keeps a simulator child process for such waits. RunUntil is
// the common wait: PressAfter runs it while a second thread posts, so timers on the calling thread
// go on firing meanwhile. BenchSim forks the simulator in Start and holds its caller until a line
// comes down a pipe. From then on m_pid, which is -1 while there is no child, decides whether
// Freeze, Thaw and Stop send a signal.
std::chrono::nanoseconds RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The limit ends the wait as quietly as done() does, so a caller that must tell them apart
        // has to look at its condition again.
        if (done() || clock.elapsed() > limit.count())
            loop.quit();
    });
    look.start(1);
    loop.exec();
    return std::chrono::nanoseconds(clock.nsecsElapsed());
}

std::chrono::system_clock::time_point PressAfter(std::chrono::milliseconds delay,
                                                 const std::function<void()>& post,
                                                 const std::function<bool()>& done) {
    std::chrono::system_clock::time_point pressed;
    std::atomic<bool> posted = false;
    std::thread presser([&] {
        std::this_thread::sleep_for(delay);
        pressed = std::chrono::system_clock::now();
        post();
        posted = true;
    });
    // posted is asked first, so a condition that already held before the press cannot end the
    // wait.
    RunUntil([&] { return posted && done(); }, std::chrono::seconds(10));
    // The join orders the thread's write of pressed before the read below; it also waits for
    // post() when the limit has run out.
    presser.join();
    return pressed;
}

std::optional<std::chrono::system_clock::time_point> StopSince(const CCommandLog& log, std::uint64_t after) {
    for (const LoggedCommand& entry : log.From(after + 1))
        if (std::string_view(entry.text.data()) == kStopWalkText)
            return entry.time;
    return std::nullopt;
}

BenchSim::BenchSim(int network)
    : m_address{127, static_cast<std::uint8_t>(network), static_cast<std::uint8_t>(1 + ::getpid() % 250), 1} {
}

void BenchSim::Start() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    // Built before the fork, so that the child need not allocate: another thread could have held
    // the allocator's lock at that moment.
    const std::string address = std::to_string(m_address[0]) + "." + std::to_string(m_address[1]) + "." +
                                std::to_string(m_address[2]) + "." + std::to_string(m_address[3]);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(VELKARO_SIM_PATH, VELKARO_SIM_PATH, "--address", address.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's write end is closed by now, so a child that exits early gives end of file
    // instead of a read that hangs.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(out[0]);
    if (c != '\n')
        std::abort();
}

void BenchSim::Freeze() {
    // kill with -1 would signal every process this one may signal.
    if (m_pid != -1)
        ::kill(m_pid, SIGSTOP);
}

void BenchSim::Thaw() {
    if (m_pid != -1)
        ::kill(m_pid, SIGCONT);
}

void BenchSim::Stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT); // a paused one takes the SIGTERM once it runs again
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
