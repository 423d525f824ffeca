// SPDX-License-Identifier: MIT
// velkaro-sim for a benchmark that runs the real panel on the real clock: started on a loopback address of
// the benchmark's own, stopped with the benchmark (or earlier, for a robot that goes away); and the event
// loop such a benchmark runs the panel's ticks in.
#pragma once

#include "link/CommandLog.h"
#include "link/RobotAddress.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// Runs the event loop (and so the panel's ticks) until done() or the limit; the time it took.
std::chrono::nanoseconds RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A press posted from another thread after delay, at no particular point of a tick, as a hand comes; the
// event loop runs meanwhile until the press is posted and done() holds (at most 10 s). The result is when the
// press was posted.
std::chrono::system_clock::time_point PressAfter(std::chrono::milliseconds delay,
                                                 const std::function<void()>& post,
                                                 const std::function<bool()>& done);

// When the first stop text in log after sequence after went out; none before it has.
std::optional<std::chrono::system_clock::time_point> StopSince(const CCommandLog& log, std::uint64_t after);

class BenchSim {
  public:
    // An address in 127.<network>.x.1, x from the process id, so that benchmarks can run side by side.
    explicit BenchSim(int network);
    ~BenchSim() { Stop(); }
    BenchSim(const BenchSim&) = delete;
    BenchSim& operator=(const BenchSim&) = delete;

    const RobotAddress& Address() const { return m_address; }
    // Returns once it says it listens; aborts when it does not come up.
    void Start();
    void Stop();
    // The whole robot frozen (SIGSTOP), and let go on.
    void Freeze();
    void Thaw();

  private:
    RobotAddress m_address;
    pid_t m_pid = -1;
};
