// SPDX-License-Identifier: MIT
#include "platform/Socket.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sys {

namespace {

Result Fail(const char* call) {
    return {-1, errno, call};
}

sockaddr_in PeerOf(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // The first octet goes first on the wire.
    std::uint8_t* raw = reinterpret_cast<std::uint8_t*>(&peer.sin_addr.s_addr);
    for (std::size_t i = 0; i < address.size(); ++i)
        raw[i] = address[i];
    return peer;
}

// A request queued behind an unacknowledged command would otherwise wait for the peer's delayed ACK.
void SetNoDelay(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

bool Result::WouldBlock() const {
    return value == -1 && (error == EAGAIN || error == EWOULDBLOCK);
}

bool Result::PeerGone() const {
    return value == -1 && (error == ECONNRESET || error == EPIPE || error == ECONNABORTED);
}

Result ConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return Fail("socket");
    const sockaddr_in peer = PeerOf(address, port);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (rc == -1 && errno == EINTR);
    if (rc == -1) {
        Result failed = Fail("connect");
        ::close(fd);
        return failed;
    }
    SetNoDelay(fd);
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return {fd, 0, "connect"};
}

Result StartConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd == -1)
        return Fail("socket");
    SetNoDelay(fd);
    const sockaddr_in peer = PeerOf(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == -1 && errno != EINPROGRESS &&
        errno != EINTR) {
        Result failed = Fail("connect");
        ::close(fd);
        return failed;
    }
    return {fd, 0, "connect"};
}

Result ConnectProgress(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    int n = ::poll(&entry, 1, 0);
    if (n == -1)
        return errno == EINTR ? Result{0, 0, "poll"} : Fail("poll");
    if (n == 0)
        return {0, 0, "connect"};
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == -1)
        return Fail("getsockopt");
    if (error != 0)
        return {-1, error, "connect"};
    return {1, 0, "connect"};
}

bool PeerHungUp(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool PeerAddress(int fd, std::array<std::uint8_t, 4>& address) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == -1 || peer.sin_family != AF_INET)
        return false;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&peer.sin_addr.s_addr);
    for (std::size_t i = 0; i < address.size(); ++i)
        address[i] = raw[i];
    return true;
}

Result Send(int fd, const void* bytes, std::size_t count) {
    ssize_t n;
    do {
        n = ::send(fd, bytes, count, MSG_NOSIGNAL);
    } while (n == -1 && errno == EINTR);
    return n == -1 ? Fail("send") : Result{n, 0, "send"};
}

Result Receive(int fd, void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::recv(fd, buffer, count, 0);
    } while (n == -1 && errno == EINTR);
    return n == -1 ? Fail("recv") : Result{n, 0, "recv"};
}

Result WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    int n = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (n == -1)
        return errno == EINTR ? Result{0, 0, "poll"} : Fail("poll");
    return {n > 0 ? 1 : 0, 0, "poll"};
}

void ShutdownAndClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    ::shutdown(fd, SHUT_RD);
    ::close(fd);
}

} // namespace sys
