// SPDX-License-Identifier: MIT
// poll()-driven server over non-blocking sockets.
#include "sim/Server.h"

#include "sim/CommandSession.h"
#include "sim/Protocol.h"
#include "sim/TelemetrySession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace sim {
namespace {

// Runs the network side on one thread: Listen opens the ports, then Run builds a poll list each
// round, takes new clients and moves bytes for those it has. Received bytes gather in a
// connection's input, and Serve hands them to its session one request at a time. What the socket
// or the paced link does not take at once stays in pending for Flush, and meanwhile that
// connection's next request waits. The helpers only mark a connection closed; Run removes it at
// the end of the round.
constexpr std::size_t kReadChunk = 64 * 1024;
// Beyond this many clients new ones wait in the listen queue, so descriptors never run out.
constexpr std::size_t kMaxConnections = 256;
// A listener whose accept failed for want of descriptors rests this long, instead of polling readable again
// at once and spinning.
constexpr auto kAcceptRest = std::chrono::milliseconds(100);

// Failures that say no client was pending, or that it went away before it was taken.
bool NothingToAccept(int error) {
    // None of these makes the listener rest: the next poll reports it again if a client still
    // waits. Running out of descriptors (EMFILE, ENFILE) is not among them.
    return error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED || error == EINTR ||
           error == EPROTO;
}

} // namespace

// Options, robot and log are kept by reference and must outlive the server. The one framer is
// shared by the telemetry sessions of all clients.
CServer::CServer(const SimOptions& options, CRobot& robot, CCommandLog& log)
    : m_options(options), m_robot(robot), m_log(log), m_framer(options) {}

bool CServer::Listen(std::string& error) {
    std::vector<std::uint16_t> ports;
    if (!m_options.Has(Fault::NoTelemetry))
        ports.push_back(kTelemetryPort);
    if (!m_options.Has(Fault::NoCommand))
        ports.push_back(kCommandPort);
    for (std::uint16_t port : ports) {
        SysResult result = ListenTcp(m_options.address, port);
        if (result.Failed()) {
            error = m_options.AddressText() + ":" + std::to_string(port) + ": " + result.Describe();
            return false;
        }
        m_listeners.push_back(Listener{CFd(static_cast<int>(result.value)), port});
    }
    return true;
}

std::string CServer::ListeningLine() const {
    std::string line = "velkaro-sim listening on " + m_options.AddressText() + " ports";
    for (const Listener& listener : m_listeners)
        line += " " + std::to_string(listener.port);
    return line;
}

bool CServer::Run(int stopFd, std::string& error) {
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        // Slot 0 is the stop descriptor, then come the listeners, then the connections, in
        // container order; the loops below find their entry by position alone.
        fds.push_back({stopFd, POLLIN, 0});
        // At the limit the listeners ask for no events, so a waiting client does not wake poll
        // over and over.
        const bool room = m_connections.size() < kMaxConnections;
        const auto now = std::chrono::steady_clock::now();
        for (const Listener& listener : m_listeners)
            fds.push_back(
                {listener.fd.Get(), static_cast<short>(room && now >= listener.restUntil ? POLLIN : 0), 0});
        for (const Connection& connection : m_connections)
            fds.push_back({connection.fd.Get(), WantedEvents(connection, now), 0});

        if (::poll(fds.data(), fds.size(), PollTimeoutMs()) < 0) {
            if (errno == EINTR)
                continue;
            error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        if (fds[0].revents != 0)
            return true;

        std::size_t at = 1;
        for (Listener& listener : m_listeners)
            if (fds[at++].revents != 0)
                Accept(listener);
        // Connections accepted just now come after the polled ones and wait for the next round.
        const auto woke = std::chrono::steady_clock::now();
        auto it = m_connections.begin();
        for (; at < fds.size(); ++at, ++it) {
            short events = fds[at].revents;
            // Paced bytes may fall due during the sleep although their entry asked for no events,
            // so the time is checked as well as POLLOUT. poll reports a hangup even when not
            // asked, and the read then finds out what happened.
            if ((events & POLLOUT) || (!it->pending.empty() && Paced(*it) && NextDue(*it) <= woke))
                Flush(*it);
            else if (events & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(*it);
            // Runs after a flush too: further requests may already lie in input, and poll does not
            // report bytes that have left the socket.
            if (!it->closed && it->pending.empty())
                Serve(*it);
        }
        m_connections.remove_if([this](const Connection& c) {
            if (c.closed)
                m_log.Closed(c.number, c.hungUp);
            return c.closed;
        });
    }
}

int CServer::PollTimeoutMs() const {
    const auto now = std::chrono::steady_clock::now();
    int timeout = -1;
    const auto wakeAt = [&](std::chrono::steady_clock::time_point at) {
        if (at <= now)
            return;
        // Rounded up: with 0.4 ms left, a timeout of 0 would make poll return at once and spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now);
        timeout = timeout == -1 ? static_cast<int>(left.count())
                                : std::min(timeout, static_cast<int>(left.count()));
    };
    for (const Listener& listener : m_listeners)
        wakeAt(listener.restUntil);
    for (const Connection& connection : m_connections)
        if (!connection.pending.empty() && Paced(connection))
            wakeAt(NextDue(connection)); // once due, it waits for room in the socket like any other
    return timeout;
}

bool CServer::Paced(const Connection& connection) const {
    return connection.telemetry && !m_robot.Link().Off();
}

std::chrono::steady_clock::time_point CServer::NextDue(const Connection& connection) const {
    return connection.link.DueFor(m_robot.Link(), std::min(connection.pending.size(), kLinkSegment));
}

short CServer::WantedEvents(const Connection& connection, std::chrono::steady_clock::time_point now) const {
    // POLLIN is asked for only when no reply is waiting, so a client that does not take its
    // replies is not read from for more requests.
    if (connection.pending.empty())
        return POLLIN;
    // A paced reply waits for its time, not for room in the socket.
    if (Paced(connection) && NextDue(connection) > now)
        return 0;
    return POLLOUT;
}

void CServer::Accept(Listener& listener) {
    while (m_connections.size() < kMaxConnections) {
        SysResult result = AcceptClient(listener.fd.Get());
        if (result.Failed()) {
            // Out of descriptors the client stays queued: rest, and keep serving the clients we have.
            if (std::strcmp(result.call, "accept4") == 0 && !NothingToAccept(result.error))
                listener.restUntil = std::chrono::steady_clock::now() + kAcceptRest;
            return;
        }
        Connection connection;
        connection.fd = CFd(static_cast<int>(result.value));
        connection.number = ++m_accepted;
        connection.telemetry = listener.port == kTelemetryPort;
        m_log.Connected(connection.number, PeerText(connection.fd.Get()), listener.port);
        if (listener.port == kTelemetryPort)
            connection.session = std::make_unique<CTelemetrySession>(m_robot, m_options, m_framer, m_replay);
        else
            connection.session =
                std::make_unique<CCommandSession>(m_robot, m_options, m_log, connection.number, m_replay);
        m_connections.push_back(std::move(connection));
    }
}

void CServer::ReadFrom(Connection& connection) {
    // Grows the buffer by a full chunk, receives behind what is already there and cuts it to what
    // came: 10 bytes held and 100 received leave 110.
    std::size_t had = connection.input.size();
    connection.input.resize(had + kReadChunk);
    SysResult result = ReceiveSome(connection.fd.Get(), connection.input.data() + had, kReadChunk);
    std::size_t got = result.Failed() ? 0 : static_cast<std::size_t>(result.value);
    connection.input.resize(had + got);
    // Zero bytes mean the peer has finished sending; a read that would block changes nothing.
    if (result.value == 0 || (result.Failed() && !result.WouldBlock()))
        connection.closed = connection.hungUp = true;
}

void CServer::Flush(Connection& connection) {
    const bool paced = Paced(connection);
    if (paced && NextDue(connection) > std::chrono::steady_clock::now())
        return;
    // With a rate set, one call sends at most one segment, so each gets its own due time. Without
    // a rate the whole rest is offered at once.
    const std::size_t count = paced && m_robot.Link().kilobytesPerSecond > 0
                                  ? std::min(connection.pending.size(), kLinkSegment)
                                  : connection.pending.size();
    SysResult result = SendSome(connection.fd.Get(), connection.pending.data(), count);
    if (result.Failed()) {
        connection.closed = !result.WouldBlock();
        return;
    }
    if (paced)
        connection.link.Sent(m_robot.Link(), static_cast<std::size_t>(result.value));
    connection.pending.erase(connection.pending.begin(), connection.pending.begin() + result.value);
    if (connection.pending.empty() && connection.closeWhenSent)
        connection.closed = true;
}

void CServer::Serve(Connection& connection) {
    std::size_t used = 0;
    while (!connection.closed && connection.pending.empty()) {
        m_reply.clear();
        // Looks past the requests already taken. Input is not changed until the loop ends, so the
        // pointer stays valid and the bytes shift only once.
        std::span<const std::uint8_t> rest(connection.input.data() + used, connection.input.size() - used);
        StepResult step = connection.session->Step(rest, m_reply);
        if (step.close) {
            connection.closed = true;
            break;
        }
        // The front request is incomplete; its bytes stay for the next read.
        if (step.consumed == 0)
            break;
        used += std::min(step.consumed, rest.size());
        // A request without a reply does not hold up those behind it. Its closeAfterReply is not
        // looked at, so a session that wants to close without a reply must set close.
        if (m_reply.empty())
            continue;
        if (Paced(connection)) {
            // Everything waits for the link; the loop writes it when it is due.
            connection.link.Start(m_robot.Link(), std::chrono::steady_clock::now());
            connection.pending.assign(m_reply.begin(), m_reply.end());
            connection.closeWhenSent = step.closeAfterReply;
            break;
        }
        // Tries at once rather than waiting for POLLOUT. If 600 of 1000 bytes go, the other 400
        // become pending and end the loop; if all go, the next request is taken.
        SysResult result = SendSome(connection.fd.Get(), m_reply.data(), m_reply.size());
        if (result.Failed() && !result.WouldBlock()) {
            connection.closed = true;
            break;
        }
        std::size_t sent = result.Failed() ? 0 : static_cast<std::size_t>(result.value);
        connection.pending.assign(m_reply.begin() + static_cast<std::ptrdiff_t>(sent), m_reply.end());
        if (step.closeAfterReply) {
            connection.closeWhenSent = true;
            // With nothing left over the connection ends here; otherwise Flush ends it after the
            // last byte.
            connection.closed = connection.pending.empty();
        }
    }
    connection.input.erase(connection.input.begin(),
                           connection.input.begin() + static_cast<std::ptrdiff_t>(used));
}

} // namespace sim
