// SPDX-License-Identifier: MIT
#include "platform/Socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sys {

namespace {

// Turns POSIX socket, poll and eventfd calls into Result values. StartConnectTcp opens a
// non-blocking socket, ConnectProgress asks without waiting how the connection stands, and
// ConnectTcp joins the two under a deadline. Send and Receive then move bytes, while WaitReadable
// waits for input or for a wake event signalled from another thread. Fail reads errno, so it must
// run straight after the failing call, before a close can change it.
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

// On a non-blocking socket this means no input yet, or no room to send, rather than a broken
// connection.
bool Result::WouldBlock() const {
    return value == -1 && (error == EAGAIN || error == EWOULDBLOCK);
}

// An orderly close is not covered here: Receive reports that as value 0.
bool Result::PeerGone() const {
    return value == -1 && (error == ECONNRESET || error == EPIPE || error == ECONNABORTED);
}

Result ConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port,
                  std::chrono::milliseconds bound) {
    const Result started = StartConnectTcp(address, port);
    if (started.Failed())
        return started;
    const int fd = static_cast<int>(started.value);
    // Fixed once, so interrupted or repeated polls do not lengthen the total wait.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning on zero timeouts.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLOUT, 0};
        // Clamped at 0, because poll takes a negative timeout as waiting without end.
        const int n = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (n == -1 && errno == EINTR)
            continue;
        // A poll that runs out sets no errno, so ETIMEDOUT is filled in by hand.
        Result progress = n == -1  ? Fail("poll")
                          : n == 0 ? Result{-1, ETIMEDOUT, "connect"}
                                   : ConnectProgress(fd);
        if (progress.value == 1)
            return {fd, 0, "connect"};
        // Progress 0 falls through to another round; a failure closes the socket, which the caller
        // never received.
        if (progress.Failed()) {
            ::close(fd);
            return progress;
        }
    }
}

// On success the caller owns the descriptor and must close it, even if the connection later fails.
Result StartConnectTcp(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd == -1)
        return Fail("socket");
    SetNoDelay(fd);
    const sockaddr_in peer = PeerOf(address, port);
    // After EINPROGRESS or EINTR the connection goes on being made in the background, so neither
    // counts as a failure.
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
    // Not yet writable means the connect is still undecided.
    if (n == 0)
        return {0, 0, "connect"};
    // A socket turns writable whether the connect succeeded or failed; SO_ERROR tells which.
    // Reading it also clears it, so a failure must be acted on when first reported.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == -1)
        return Fail("getsockopt");
    if (error != 0)
        return {-1, error, "connect"};
    return {1, 0, "connect"};
}

bool PeerHungUp(int fd) {
    // POLLRDHUP has to be asked for, while poll reports POLLHUP and POLLERR regardless. Nothing is
    // read, so pending input stays.
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The address is written only on success; a peer that is not IPv4 counts as none.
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
        // MSG_NOSIGNAL makes a closed connection return EPIPE, which PeerGone recognises, instead
        // of raising SIGPIPE. Fewer than count bytes may be taken; value says how many.
        n = ::send(fd, bytes, count, MSG_NOSIGNAL);
    } while (n == -1 && errno == EINTR);
    return n == -1 ? Fail("send") : Result{n, 0, "send"};
}

// For a non-zero count, value 0 means the peer has finished sending.
Result Receive(int fd, void* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::recv(fd, buffer, count, 0);
    } while (n == -1 && errno == EINTR);
    return n == -1 ? Fail("recv") : Result{n, 0, "recv"};
}

Result WaitReadable(int fd, std::chrono::milliseconds timeout, int wake) {
    std::array<pollfd, 2> entries{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
    const int n = ::poll(entries.data(), wake == -1 ? 1 : 2, static_cast<int>(timeout.count()));
    // An interrupted wait looks like a timeout, so 0 can come before the time has passed.
    if (n == -1)
        return errno == EINTR ? Result{0, 0, "poll"} : Fail("poll");
    // Checked first, so a wake wins when fd is ready too.
    if (wake != -1 && (entries[1].revents & POLLIN) != 0)
        return {2, 0, "poll"};
    // A hang-up or error on fd also counts as readable; the next Receive then reports it.
    return {n > 0 ? 1 : 0, 0, "poll"};
}

Result MakeWakeEvent() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd == -1 ? Fail("eventfd") : Result{fd, 0, "eventfd"};
}

// Adds 1 to the event's counter, so several signals before a clear merge into one wake.
void SignalWake(int wake) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
}

// Reading resets the counter to 0; with nothing signalled the non-blocking read returns at once.
void ClearWake(int wake) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake, &count, sizeof count);
}

void CloseWake(int wake) {
    ::close(wake);
}

// The shutdowns act on the connection itself, whereas close only gives up this descriptor.
void ShutdownAndClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    ::shutdown(fd, SHUT_RD);
    ::close(fd);
}

} // namespace sys
