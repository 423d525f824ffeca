// SPDX-License-Identifier: MIT
// Runs velkaro-sim for a test on a loopback address of its own, with a command log the test can read.
// The process ends with the object; Stop() ends it earlier, for tests of a robot that goes away, and Pause()
// freezes it, for a robot that goes silent.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class SimProcess {
  public:
    // Starts the simulator and waits (a few seconds at most) until it listens; throws std::runtime_error
    // when it does not come up.
    explicit SimProcess(std::vector<std::string> extraArgs = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    std::array<std::uint8_t, 4> Address() const { return m_address; }
    std::string AddressText() const;
    // The command texts received, in order, without their connections' tags.
    std::vector<std::string> Commands() const;
    // The log as written: connections, hang-ups and tagged texts.
    std::vector<std::string> LogLines() const;
    bool WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    void Stop();
    // Stops it and starts it again on the same address and log, as a robot that restarts.
    void Restart();
    // Freezes the process (SIGSTOP) and lets it go on (SIGCONT): a robot that is silent, not gone.
    void Pause();
    void Resume();

  private:
    bool Launch(std::string& why);

    std::array<std::uint8_t, 4> m_address{};
    std::vector<std::string> m_extraArgs;
    std::string m_logPath;
    pid_t m_pid = -1;
};
