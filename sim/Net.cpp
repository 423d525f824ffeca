// SPDX-License-Identifier: MIT
// Socket calls of the server, each a single system call with its errno kept.
#include "sim/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

// A camera frame reply must fit so that it leaves in one send.
constexpr int kSendBufferBytes = 1 << 20;

// Copies errno at once, so it has to be the first thing called after the failed system call. In a
// return statement it runs before the local CFd closes its descriptor, so that close cannot
// replace the error.
SysResult Fail(const char* call) {
    return SysResult{-1, errno, call};
}

} // namespace

// POSIX lets the two codes be different numbers, so both are tested.
bool SysResult::WouldBlock() const {
    return Failed() && (error == EAGAIN || error == EWOULDBLOCK);
}

std::string SysResult::Describe() const {
    return std::string(call) + ": " + std::strerror(error);
}

CFd& CFd::operator=(CFd&& other) noexcept {
    // Without this test a self-move would close the descriptor the object is to keep.
    if (this != &other) {
        Reset();
        m_fd = other.Release();
    }
    return *this;
}

// Gives up ownership: the caller must close the descriptor, and the destructor then finds -1 and
// leaves it alone.
int CFd::Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void CFd::Reset() {
    if (m_fd != -1)
        ::close(m_fd);
    m_fd = -1;
}

SysResult ListenTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return Fail("socket");
    int one = 1;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return Fail("setsockopt(SO_REUSEADDR)");
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // The octets are in network order already, so unlike the port they are copied without a swap.
    std::memcpy(&where.sin_addr.s_addr, address.data(), address.size());
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        return Fail("bind");
    if (::listen(fd.Get(), 16) != 0)
        return Fail("listen");
    // Released so that the destructor does not close the socket being returned; on the error
    // returns above it does.
    return SysResult{fd.Release()};
}

SysResult AcceptClient(int listener) {
    // Linux does not pass the listener's non-blocking flag on to the accepted socket, so it is
    // asked for again.
    CFd fd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.Valid())
        return Fail("accept4");
    int one = 1;
    if (::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        return Fail("setsockopt(TCP_NODELAY)");
    int bytes = kSendBufferBytes;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0)
        return Fail("setsockopt(SO_SNDBUF)");
    return SysResult{fd.Release()};
}

std::string PeerText(int fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    char address[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address) == nullptr)
        return "?";
    return std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
}

SysResult SendSome(int fd, const std::uint8_t* bytes, std::size_t count) {
    // A non-blocking socket may take fewer than count bytes; the value tells the caller where to
    // go on.
    ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
    if (sent < 0)
        return Fail("send");
    return SysResult{static_cast<long>(sent)};
}

SysResult ReceiveSome(int fd, std::uint8_t* buffer, std::size_t count) {
    ssize_t got = ::recv(fd, buffer, count, 0);
    if (got < 0)
        return Fail("recv");
    return SysResult{static_cast<long>(got)};
}

} // namespace sim
