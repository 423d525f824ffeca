// SPDX-License-Identifier: MIT
// Blocking reads with a deadline over poll(); every length from the peer is checked before it is used.
#include "tests/support/SimClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Talks to the peer over one blocking TCP socket, whose descriptor stays -1 unless the constructor
// connected. Reads turn their wait into a fixed deadline and poll for what is left of it before
// receiving, so a slow trickle of bytes cannot stretch the wait. The framed and text exchanges are
// built on Send and Read, and replies must be taken in the order they arrive. A deadline already
// past becomes 0 here, because poll() takes a negative timeout as endless.
int MillisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

SimClient::SimClient(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // The address bytes are already in network order and are copied as they stand; only the port
    // needs htons.
    std::memcpy(&where.sin_addr.s_addr, address.data(), address.size());
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return;
    }
    // Stored only once connect has worked, so a failed attempt leaves -1 and the destructor has
    // nothing to close.
    m_fd = fd;
}

SimClient::~SimClient() {
    if (m_fd != -1)
        ::close(m_fd);
}

std::string SimClient::LocalEndpoint() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    char address[INET_ADDRSTRLEN] = {};
    if (m_fd == -1 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        ::inet_ntop(AF_INET, &local.sin_addr, address, sizeof address) == nullptr)
        return {};
    return std::string(address) + ":" + std::to_string(ntohs(local.sin_port));
}

bool SimClient::Send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (m_fd != -1 && done < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns
        // a closed peer into an error return instead of a SIGPIPE that would end the test.
        ssize_t sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    // Without a connection the loop never runs, and this makes even an empty send report failure.
    return m_fd != -1;
}

bool SimClient::SendText(const std::string& text) {
    return Send(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1));
}

std::optional<std::vector<std::uint8_t>> SimClient::Read(std::size_t count, std::chrono::milliseconds wait) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    // Set once for the whole count, not per chunk. Bytes that arrived before a timeout or close
    // are dropped with the nullopt, not kept for a later call.
    auto deadline = Clock::now() + wait;
    while (m_fd != -1 && done < count) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, MillisLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        ssize_t got = ::recv(m_fd, bytes.data() + done, count - done, 0);
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    // Reached with bytes lacking only when there is no connection; a count of 0 gives an empty
    // vector, not nullopt.
    if (done < count)
        return std::nullopt;
    return bytes;
}

std::vector<std::uint8_t> SimClient::ReadAvailable(std::chrono::milliseconds wait) {
    std::vector<std::uint8_t> bytes;
    auto deadline = Clock::now() + wait;
    // Data does not end the loop: it keeps collecting until the wait is over, the peer closes or
    // an error occurs, so a quiet open connection costs the full wait.
    while (m_fd != -1) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, MillisLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        std::uint8_t buffer[65536];
        ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

bool SimClient::WaitForClose(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (m_fd != -1) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, MillisLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        std::uint8_t buffer[4096];
        ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        // An end of stream and a reset both count as closed. Data still queued before them is read
        // and thrown away.
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0)
            return false;
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> SimClient::Framed(std::span<const std::uint8_t> request,
                                                           std::size_t maxPayload) {
    if (!Send(request))
        return std::nullopt;
    auto header = Read(4);
    if (!header)
        return std::nullopt;
    // Little-endian: 2C 01 00 00 gives 44 + 256 = 300. The top byte is widened to unsigned before
    // its shift, and FF FF FF FF becomes -1, which the next check refuses before it can be used as
    // a size.
    std::int32_t length = static_cast<std::int32_t>((*header)[0] | (*header)[1] << 8 | (*header)[2] << 16 |
                                                    static_cast<std::uint32_t>((*header)[3]) << 24);
    if (length < 0 || static_cast<std::size_t>(length) > maxPayload)
        return std::nullopt;
    return Read(static_cast<std::size_t>(length));
}

std::optional<std::vector<std::uint8_t>> SimClient::Framed(char request, std::size_t maxPayload) {
    const std::uint8_t byte = static_cast<std::uint8_t>(request);
    return Framed(std::span<const std::uint8_t>(&byte, 1), maxPayload);
}

std::optional<std::string> SimClient::ReadText(std::chrono::milliseconds wait) {
    constexpr std::size_t kLimit = 4096;
    std::string text;
    auto deadline = Clock::now() + wait;
    while (text.size() < kLimit) {
        // Reads one byte at a time so that nothing after the terminating zero is consumed; a
        // following text stays in the socket for the next call.
        auto byte = Read(1, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!byte)
            return std::nullopt;
        if ((*byte)[0] == 0)
            return text;
        text.push_back(static_cast<char>((*byte)[0]));
    }
    return std::nullopt;
}

std::optional<std::string> SimClient::Query(const std::string& name) {
    const std::string query = "PRINT:%d:" + name;
    if (!SendText(query))
        return std::nullopt;
    auto echo = ReadText();
    // rfind from position 0 matches only at the start, so the echo may carry more after the query
    // but nothing before it.
    if (!echo || echo->rfind(query, 0) != 0)
        return std::nullopt;
    return ReadText();
}
