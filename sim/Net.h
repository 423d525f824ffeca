// SPDX-License-Identifier: MIT
// Thin wrappers over the socket calls the simulator's server makes. Each failure carries the call's name
// and errno; descriptors are owned by CFd and are close-on-exec and non-blocking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct SysResult {
    long value = 0; // descriptor or byte count; -1 on failure
    int error = 0;
    const char* call = "";

    bool Failed() const { return value == -1; }
    bool WouldBlock() const;
    std::string Describe() const;
};

class CFd {
  public:
    CFd() = default;
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() { Reset(); }
    CFd(CFd&& other) noexcept : m_fd(other.Release()) {}
    CFd& operator=(CFd&& other) noexcept;
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd != -1; }
    int Release();
    void Reset();

  private:
    int m_fd = -1;
};

// A listening IPv4 socket with SO_REUSEADDR on address:port.
SysResult ListenTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port);
// Accepts one pending connection and sets TCP_NODELAY and a send buffer that holds a whole reply.
SysResult AcceptClient(int listener);
// The connected peer as "a.b.c.d:port"; "?" when the system cannot say.
std::string PeerText(int fd);
// One send call without SIGPIPE; value is the count handed over.
SysResult SendSome(int fd, const std::uint8_t* bytes, std::size_t count);
// One receive call; value 0 means the peer closed.
SysResult ReceiveSome(int fd, std::uint8_t* buffer, std::size_t count);

} // namespace sim
