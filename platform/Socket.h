// SPDX-License-Identifier: MIT
// Thin wrappers over the POSIX socket calls the robot link needs. Each result carries the call's name and
// errno; a peer that closed is its own state, and nothing here throws or prints.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sys {

struct Result {
    long value = 0;        // bytes moved or descriptor; -1 on error
    int error = 0;         // errno when value is -1
    const char* call = ""; // the failing call's name

    bool Failed() const { return value == -1; }
    bool WouldBlock() const;
    // The peer reset the connection or can no longer take what is sent.
    bool PeerGone() const;
};

// An IPv4 stream connect that waits at most bound; the socket is close-on-exec, has TCP_NODELAY and is
// non-blocking. A connect that has not stood by then fails with ETIMEDOUT.
Result ConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port,
                  std::chrono::milliseconds bound);
// The same socket, connecting without waiting: value is the descriptor, whose connection may still be on its
// way; ConnectProgress tells.
Result StartConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port);
// Without waiting: value 1 connected, 0 still connecting, -1 failed (error holds why).
Result ConnectProgress(int fd);
// Without waiting: whether the peer has closed, reset or dropped the connection (pending input or not).
bool PeerHungUp(int fd);
// The address of the connected peer; false when there is none.
bool PeerAddress(int fd, std::array<std::uint8_t, 4>& address);
Result Send(int fd, const void* bytes, std::size_t count);
Result Receive(int fd, void* buffer, std::size_t count);
// Waits until fd is readable or the timeout passes; value 1 readable, 0 timed out. With a wake event (-1 for
// none), value 2 when it was signalled first.
Result WaitReadable(int fd, std::chrono::milliseconds timeout, int wake = -1);

// An event that wakes waits on other threads: signalled until cleared. Close-on-exec, non-blocking.
Result MakeWakeEvent();
void SignalWake(int wake);
void ClearWake(int wake);
void CloseWake(int wake);
void ShutdownAndClose(int fd);

} // namespace sys
