// SPDX-License-Identifier: MIT
// The robot's end of the command channel for a benchmark: a listener of its own on loopback, the command link
// connected to it, and the accepted connection, whose bytes the benchmark takes as they arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CommandRobotEnd {
  public:
    // On 127.<network>.x.1, x from the process id, so that benchmarks can run side by side; aborts when the
    // link cannot be connected.
    explicit CommandRobotEnd(std::uint8_t network);
    ~CommandRobotEnd();
    CommandRobotEnd(const CommandRobotEnd&) = delete;
    CommandRobotEnd& operator=(const CommandRobotEnd&) = delete;

    int Fd() const { return m_fd; }
    // Takes what has arrived without waiting; false when the bytes are not all there yet.
    bool Received(std::size_t bytes);
    // Takes the bytes, waiting for them.
    void Settle(std::size_t bytes);
    // Takes what has arrived; true once a whole text (up to its zero byte) is in.
    bool TextArrived();

  private:
    int m_fd = -1;
    std::array<char, 256> m_buffer{};
};
