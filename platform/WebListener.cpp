// SPDX-License-Identifier: MIT
// QTcpServer takes the connections; each one's head is peeked, not read, so that a connection handed to
// QWebSocketServer::handleConnection still holds its whole handshake.
#include "platform/WebListener.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// How often open sockets are checked against the unsent and incoming bounds.
constexpr std::chrono::milliseconds kGuardEvery{250};
// The span over which incoming bytes are added up; Guard starts a new one at its first look after
// this has passed.
constexpr std::chrono::seconds kRateWindow{1};

// What the kernel holds for a connection: bytes received in all, and bytes in its send queue.
struct KernelCounts {
    std::uint64_t received = 0;
    std::size_t queued = 0;
};

// Asks the kernel rather than Qt, so bytes Qt has not read yet count too. A count that cannot be
// had stays 0, as both do for a closed socket's descriptor of -1.
KernelCounts ReadKernelCounts(qintptr descriptor) {
    KernelCounts counts;
    if (descriptor < 0)
        return counts;
    const int fd = static_cast<int>(descriptor);
    tcp_info info{};
    // The kernel writes back how much of tcp_info it filled; one that does not know
    // tcpi_bytes_received returns a shorter size, and the field is then not used.
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
        size >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        counts.received = info.tcpi_bytes_received;
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0)
        counts.queued = static_cast<std::size_t>(queued);
    return counts;
}

// Room for a picture or a burst of messages once a connection is a WebSocket.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// The timer that closes a connection whose request has not come, found again when it has become a WebSocket.
const char* const kHeadTimer = "velkaro-head-timer";

// Names a connection by its remote end. The TCP socket and the QWebSocket made from it give the
// same text, which is how Opened finds the handoff.
std::string PeerKey(const QHostAddress& address, quint16 port) {
    return address.toString().toStdString() + ':' + std::to_string(port);
}

} // namespace

// Carries each connection through three containers. Accept puts it in m_accepted, where it waits
// for its request head; ReadHead has the handler route it and either answers and hangs up or notes
// it in m_handoffs and passes it to m_sockets; Opened moves it to m_open under a new id. Closed
// ends it there and tells the handler. MakeRoom limits how many get in, timers end the silent
// ones, and Guard and Over drop those that send or queue too much.
class CWebListener::Impl {
  public:
    Impl(CWebHandler& handler, WebLimits limits) : m_handler(handler), m_limits(limits) {
        // Qt takes milliseconds here and idle's count is passed as it stands.
        m_sockets.setHandshakeTimeout(static_cast<int>(m_limits.idle.count()));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { Accept(); });
        QObject::connect(&m_sockets, &QWebSocketServer::originAuthenticationRequired,
                         [this](QWebSocketCorsAuthenticator* check) { CheckOrigin(*check); });
        QObject::connect(&m_sockets, &QWebSocketServer::newConnection, [this] { Opened(); });
        QObject::connect(&m_guard, &QTimer::timeout, [this] { Guard(); });
    }
    ~Impl() { Close(); }

    // Starts afresh, closing whatever was open before. The result is empty on success and
    // otherwise the reason; with port 0 the system picks one, which Port() then tells.
    std::string Listen(std::string_view address, std::uint16_t port) {
        Close();
        const QHostAddress host =
            address.empty()
                ? QHostAddress(QHostAddress::AnyIPv4)
                : QHostAddress(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
        if (host.isNull())
            return "not an IPv4 address";
        if (!m_server.listen(host, port))
            return m_server.errorString().toStdString();
        m_guard.start(kGuardEvery);
        return {};
    }

    void Close() {
        m_server.close();
        m_guard.stop();
        for (auto& [id, open] : m_open) {
            // abort() emits disconnected at once, and Closed would then erase from m_open in the
            // middle of this loop. It also means the handler gets no SocketClosed for sockets
            // ended here.
            QObject::disconnect(open.socket, nullptr, nullptr, nullptr);
            open.socket->abort();
            delete open.socket;
        }
        m_open.clear();
        // Sockets that have already deleted themselves have left a null QPointer and are passed
        // over.
        for (Accepted& accepted : m_accepted)
            if (accepted.tcp) {
                QObject::disconnect(accepted.tcp, nullptr, nullptr, nullptr);
                accepted.tcp->abort();
                delete accepted.tcp.data();
            }
        m_accepted.clear();
        m_handoffs.clear();
    }

    bool Listening() const { return m_server.isListening(); }
    std::uint16_t Port() const { return m_server.serverPort(); }

    // Prunes first, so that connections which ended by themselves are not counted.
    int Connections() {
        Prune();
        return static_cast<int>(m_accepted.size() + m_open.size());
    }

    QWebSocket* Socket(WebConnection id) {
        const auto found = m_open.find(id);
        return found == m_open.end() ? nullptr : found->second.socket;
    }

    // Adds what Qt still buffers to what the kernel holds in its send queue: 300000 bytes in Qt
    // and 50000 in the kernel make 350000. An unknown id has 0.
    std::size_t Unsent(WebConnection id) const {
        const auto found = m_open.find(id);
        if (found == m_open.end())
            return 0;
        const Open& open = found->second;
        const std::size_t ours = static_cast<std::size_t>(std::max<qint64>(0, open.socket->bytesToWrite()));
        return ours + (open.tcp ? ReadKernelCounts(open.tcp->socketDescriptor()).queued : 0);
    }

    // After a send: a socket past the unsent bound goes, once the caller's loop is done with it.
    bool Over(WebConnection id) {
        // Exactly unsentBytes is still allowed; one byte more is not.
        if (Unsent(id) <= m_limits.unsentBytes)
            return false;
        Drop(id);
        return true;
    }

  private:
    // What the handler decided about a connection, kept while QWebSocketServer does the handshake.
    // Opened or HandshakeFailed takes it out again.
    struct Handoff {
        std::string origin;
        std::uint64_t tag = 0;
        QPointer<QTcpSocket> tcp;
    };
    // A connection before it is a WebSocket: waiting for its head, or being answered.
    struct Accepted {
        // The socket deletes itself when it disconnects or fails; the pointer then turns null and
        // Prune removes the entry.
        QPointer<QTcpSocket> tcp;
        // The address without the port, so that all connections from one host count together.
        std::string peer;
        std::uint64_t order = 0; // older ones are smaller
        // Set once the head has gone to the handler; from then on PushOut leaves the connection
        // alone.
        bool routed = false;
        // Taken in beyond the regular places. ReadHead clears it if the route is known and answers
        // 503 otherwise.
        bool spare = false;
    };
    // A connection that has become a WebSocket.
    struct Open {
        // Has no parent; Close or Closed deletes it, and the idle timer goes with it as its child.
        QWebSocket* socket = nullptr;
        QTimer* idle = nullptr;
        // Belongs to the WebSocket and is kept only to read the kernel's counts and the peer's
        // address.
        QPointer<QTcpSocket> tcp;
        // The kernel's total of received bytes when the window began; the difference from the
        // present total is what came within it.
        std::uint64_t windowStartBytes = 0;
        std::chrono::steady_clock::time_point windowStart;
    };

    void Prune() {
        std::erase_if(m_accepted, [](const Accepted& accepted) {
            return accepted.tcp.isNull() || accepted.tcp->state() == QAbstractSocket::UnconnectedState;
        });
    }

    // Counts a peer's connections at every stage, waiting, being answered or open, against
    // perPeer.
    int CountOf(std::string_view peer) const {
        const auto accepted = std::count_if(m_accepted.begin(), m_accepted.end(),
                                            [&](const Accepted& a) { return a.peer == peer; });
        const auto open = std::count_if(m_open.begin(), m_open.end(), [&](const auto& entry) {
            return entry.second.tcp && entry.second.tcp->peerAddress().toString().toStdString() == peer;
        });
        return static_cast<int>(accepted + open);
    }

    // Closes the oldest connection still without a head that the filter picks; false when there is none.
    template <class Filter> bool PushOut(Filter pick) {
        Accepted* oldest = nullptr;
        for (Accepted& accepted : m_accepted)
            if (!accepted.routed && accepted.tcp && pick(accepted) &&
                (!oldest || accepted.order < oldest->order))
                oldest = &accepted;
        if (!oldest)
            return false;
        // Copied before the erase, which moves the vector's elements and leaves oldest pointing at
        // the wrong one.
        QPointer<QTcpSocket> tcp = oldest->tcp;
        std::erase_if(m_accepted, [&](const Accepted& a) { return a.tcp == tcp; });
        // Without its handlers, abort() cannot call back into this class while a caller is still
        // at work on m_accepted.
        QObject::disconnect(tcp, nullptr, nullptr, nullptr);
        tcp->abort();
        tcp->deleteLater();
        return true;
    }

    // Whether a newcomer from peer gets a place, pushing out a stranger's idle connection if it must; spare:
    // it holds one of the spare places.
    bool MakeRoom(const std::string& peer, bool& spare) {
        Prune();
        // A peer at its own limit can only replace its own oldest connection without a head; if
        // all of its connections are past that stage, the newcomer is refused.
        if (CountOf(peer) >= m_limits.perPeer && !PushOut([&](const Accepted& a) { return a.peer == peer; }))
            return false;
        const int total = static_cast<int>(m_accepted.size() + m_open.size());
        // With 20 connections and 4 spare, a newcomer that finds 20 to 23 held gets a spare place,
        // and one that finds 24 gets in only if another goes.
        spare = total >= m_limits.connections;
        if (total < m_limits.connections + m_limits.spare)
            return true;
        // Every spare place is held: of the spare ones still without a head, the busiest address's oldest
        // goes.
        std::map<std::string, int> counts;
        // Counts every accepted connection of an address, routed or not, but only spare ones
        // without a head can be picked. Between equally busy addresses the older connection goes,
        // and the newcomer's own address is left out.
        for (const Accepted& a : m_accepted)
            ++counts[a.peer];
        const Accepted* pick = nullptr;
        for (const Accepted& a : m_accepted)
            if (a.spare && !a.routed && a.tcp && a.peer != peer &&
                (!pick || counts[a.peer] > counts[pick->peer] ||
                 (counts[a.peer] == counts[pick->peer] && a.order < pick->order)))
                pick = &a;
        // Orders are unique, so the filter matches exactly the one picked. With no pick the
        // newcomer is refused and the 0 is not used.
        const std::uint64_t order = pick ? pick->order : 0;
        return pick && PushOut([order](const Accepted& a) { return a.order == order; });
    }

    void Accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            const std::string peer = socket->peerAddress().toString().toStdString();
            bool spare = false;
            // Refused without an answer, since no request has been read yet.
            if (!MakeRoom(peer, spare)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_accepted.push_back({socket, peer, ++m_lastOrder, false, spare});
            // One byte more than a head may have, so that ReadHead can tell a head that is too
            // long from one still arriving. Qt stops reading there and a peer cannot fill memory.
            socket->setReadBufferSize(static_cast<qint64>(m_limits.headBytes) + 1);
            auto* headTimer = new QTimer(socket);
            headTimer->setObjectName(kHeadTimer);
            headTimer->setSingleShot(true);
            // abort() leads to disconnected, and that to deleteLater, so the timer needs no
            // cleanup of its own.
            QObject::connect(headTimer, &QTimer::timeout, socket, [socket] { socket->abort(); });
            headTimer->start(m_limits.headTime);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { ReadHead(*socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
        }
    }

    // Null when the socket is no longer listed.
    Accepted* AcceptedOf(const QTcpSocket& socket) {
        for (Accepted& accepted : m_accepted)
            if (accepted.tcp == &socket)
                return &accepted;
        return nullptr;
    }

    // Runs at each arrival until the head is complete or too long, and then routes it once.
    void ReadHead(QTcpSocket& socket) {
        const QByteArray seen = socket.peek(static_cast<qint64>(m_limits.headBytes) + 1);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        // Also true while the end has not come; the next check returns first if there is still
        // room. With headBytes 100, an end found at 96 makes a head of 100 bytes and fits, one at
        // 97 is too large, and 101 bytes without an end are too large as well.
        const bool tooLarge = end < 0 || end + 4 > static_cast<qsizetype>(m_limits.headBytes);
        if (end < 0 && seen.size() <= static_cast<qsizetype>(m_limits.headBytes))
            return;
        const std::string peer = socket.peerAddress().toString().toStdString();
        const std::string_view head =
            tooLarge ? std::string_view()
                     : std::string_view(seen.constData(), static_cast<std::size_t>(end + 4));
        WebRoute route = m_handler.RouteHead(peer, head, tooLarge);
        // Stops further data from routing the same connection again.
        QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (Accepted* accepted = AcceptedOf(socket)) {
            accepted->routed = true;
            if (accepted->spare && route.known) {
                accepted->spare = false;
                // The connection now takes a regular place, so a stranger's oldest regular one
                // without a head makes way; if there is none, the regular places are exceeded by
                // one. PushOut erases from m_accepted, so accepted must not be used after it.
                PushOut([&](const Accepted& a) { return !a.spare && a.peer != peer; });
            } else if (accepted->spare) {
                // Spare places are only for finding out who is calling: an unknown caller's route
                // is replaced by a request to come back in two seconds.
                route = {};
                route.answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 2\r\n"
                               "Connection: close\r\n\r\n";
            }
        }
        // The same timer now limits the answer or the handshake instead of the wait for the head.
        if (auto* headTimer = socket.findChild<QTimer*>(kHeadTimer, Qt::FindDirectChildrenOnly))
            headTimer->start(m_limits.idle);
        if (!route.upgrade) {
            // Input is read and thrown away, here and below, because closing a TCP socket with
            // unread data resets it, and the peer could lose the answer.
            socket.readAll();
            QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket] { socket.readAll(); });
            socket.write(route.answer.data(), static_cast<qint64>(route.answer.size()));
            // Closes only after the answer has been written out.
            socket.disconnectFromHost();
            return;
        }
        // From here the WebSocket owns the connection: ours go, but for a handshake that fails.
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.setReadBufferSize(kSocketReadBuffer);
        const std::string key = PeerKey(socket.peerAddress(), socket.peerPort());
        // Must be in place before handleConnection, as CheckOrigin and Opened look it up during
        // the handshake.
        m_handoffs[key] = {std::move(route.origin), route.tag, &socket};
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket,
                         [this, key, &socket] { HandshakeFailed(key, socket); });
        m_sockets.handleConnection(&socket);
    }

    // After a successful handshake Opened has removed the entry, so a later disconnect ends here
    // and the WebSocket keeps its connection. Comparing the socket protects a newer connection
    // that has the same address and port.
    void HandshakeFailed(const std::string& key, QTcpSocket& socket) {
        const auto found = m_handoffs.find(key);
        if (found == m_handoffs.end() || found->second.tcp != &socket)
            return;
        m_handoffs.erase(found);
        socket.deleteLater();
    }

    // The authenticator gives the origin but not the connection, so this lets through an origin
    // that any pending handoff has. Opened then compares it with the connection's own.
    void CheckOrigin(QWebSocketCorsAuthenticator& check) {
        const std::string origin = check.origin().toStdString();
        bool allowed = false;
        for (const auto& [key, handoff] : m_handoffs)
            allowed = allowed || (handoff.tcp && handoff.origin == origin);
        check.setAllowed(allowed);
    }

    void Opened() {
        while (QWebSocket* socket = m_sockets.nextPendingConnection()) {
            const auto found = m_handoffs.find(PeerKey(socket->peerAddress(), socket->peerPort()));
            // Here the connection is known, so its origin must be the very one the handler gave
            // for it.
            if (found == m_handoffs.end() || found->second.origin != socket->origin().toStdString()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            const Handoff handoff = found->second;
            m_handoffs.erase(found);
            // The WebSocket owns its connection now and deletes it; it is counted as an open socket.
            std::erase_if(m_accepted, [&](const Accepted& accepted) { return accepted.tcp == handoff.tcp; });
            // The timer is a child of the TCP socket and would otherwise abort the open WebSocket
            // when it ran out.
            if (handoff.tcp)
                if (auto* headTimer = handoff.tcp->findChild<QTimer*>(kHeadTimer, Qt::FindDirectChildrenOnly))
                    headTimer->stop();
            // Counts up and is not reused, so a handler's old id cannot reach a later socket.
            const WebConnection id = ++m_lastId;
            // Takes the socket from the QWebSocketServer, so that only Close and Closed delete it.
            socket->setParent(nullptr);
            socket->setMaxAllowedIncomingFrameSize(m_limits.messageBytes);
            socket->setMaxAllowedIncomingMessageSize(m_limits.messageBytes);
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->close(); });
            idle->start(m_limits.idle);
            Open& open = m_open[id];
            open = {socket, idle, handoff.tcp, 0, std::chrono::steady_clock::now()};
            // The head and handshake are already in the kernel's total; starting from there
            // charges the window only with what follows.
            if (handoff.tcp)
                open.windowStartBytes = ReadKernelCounts(handoff.tcp->socketDescriptor()).received;
            QObject::connect(
                socket, &QWebSocket::textMessageReceived, socket, [this, id, idle](const QString& text) {
                    // Text and pongs both restart the idle timer, so a quiet page stays connected
                    // as long as it answers pings.
                    idle->start(m_limits.idle);
                    // Holds the UTF-8 text only for the length of the call; the handler must copy
                    // what it wants to keep.
                    const QByteArray bytes = text.toUtf8();
                    m_handler.SocketText(
                        id, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                });
            // The page sends text only.
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [socket](const QByteArray&) {
                socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported);
            });
            QObject::connect(socket, &QWebSocket::pong, socket, [this, id, idle](quint64, const QByteArray&) {
                idle->start(m_limits.idle);
                m_handler.SocketPong(id);
            });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this, id] { Closed(id); });
            // Comes last, when the entry and all connections are in place, so the handler may send
            // to the new id at once.
            m_handler.SocketOpened(id, handoff.tag);
        }
    }

    // Closes a socket from the event loop, so that no caller's loop over its sockets loses one midway.
    void Drop(WebConnection id) {
        // The socket stays in m_open until the queued call runs, and then leaves through
        // disconnected and Closed, so the handler is told. If the socket is deleted first, Qt
        // discards the call.
        if (QWebSocket* socket = Socket(id))
            QMetaObject::invokeMethod(
                socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
    }

    void Guard() {
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, open] : m_open) {
            if (!open.tcp)
                continue;
            const KernelCounts counts = ReadKernelCounts(open.tcp->socketDescriptor());
            const std::size_t unsent =
                counts.queued + static_cast<std::size_t>(std::max<qint64>(0, open.socket->bytesToWrite()));
            // The bound applies to the window so far, not to an average: with a limit of 1000000,
            // a window begun at 5000000 is over at 6200000, even after 250 ms.
            if (counts.received - open.windowStartBytes > m_limits.incomingBytesPerSecond ||
                unsent > m_limits.unsentBytes) {
                Drop(id);
                continue;
            }
            // Comes after the check, so the window's last bytes are judged before the count starts
            // again.
            if (now - open.windowStart >= kRateWindow) {
                open.windowStart = now;
                open.windowStartBytes = counts.received;
            }
        }
    }

    void Closed(WebConnection id) {
        const auto found = m_open.find(id);
        if (found == m_open.end())
            return;
        // Copied, since the erase destroys the entry. Erasing before SocketClosed means that a
        // handler sending to this id from there reaches nothing.
        const Open open = found->second;
        m_open.erase(found);
        QObject::disconnect(open.socket, nullptr, nullptr, nullptr);
        // Deferred because this runs inside the socket's own signal.
        open.socket->deleteLater(); // and the connection it owns
        m_handler.SocketClosed(id);
    }

    // Held by reference, so the handler must outlive the listener.
    CWebHandler& m_handler;
    const WebLimits m_limits;
    QTcpServer m_server;
    QWebSocketServer m_sockets{QStringLiteral("velkaro"), QWebSocketServer::NonSecureMode};
    QTimer m_guard;
    // Includes connections in the middle of the handshake, until Opened moves them.
    std::vector<Accepted> m_accepted;
    // By PeerKey.
    std::map<std::string, Handoff> m_handoffs;
    std::map<WebConnection, Open> m_open;
    WebConnection m_lastId = 0;
    // Raised before use, so the first connection has order 1.
    std::uint64_t m_lastOrder = 0;

    friend class CWebListener;
};

CWebListener::CWebListener(CWebHandler& handler, WebLimits limits)
    : m_impl(std::make_unique<Impl>(handler, limits)) {}

// Defined here, where Impl is complete, as unique_ptr needs to delete it; Impl's destructor closes
// everything.
CWebListener::~CWebListener() = default;

std::string CWebListener::Listen(std::string_view address, std::uint16_t port) {
    return m_impl->Listen(address, port);
}

void CWebListener::Close() {
    m_impl->Close();
}

bool CWebListener::Listening() const {
    return m_impl->Listening();
}

std::uint16_t CWebListener::Port() const {
    return m_impl->Port();
}

// Const although it prunes: the constness does not extend to what m_impl points to.
int CWebListener::Connections() const {
    return m_impl->Connections();
}

// Checks the bound twice: before, so that a socket already due to go gets nothing more, and after,
// because this very message may have taken it past. Over drops the socket later from the event
// loop, so open stays valid throughout. An unknown id is ignored.
void CWebListener::SendText(WebConnection socket, std::string_view text) {
    if (QWebSocket* open = m_impl->Socket(socket); open && !m_impl->Over(socket)) {
        open->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        m_impl->Over(socket);
    }
}

void CWebListener::SendBinary(WebConnection socket, std::span<const std::uint8_t> bytes) {
    if (QWebSocket* open = m_impl->Socket(socket); open && !m_impl->Over(socket)) {
        // Wraps the caller's bytes without copying them, so they must stay valid until the send
        // returns.
        open->sendBinaryMessage(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size())));
        m_impl->Over(socket);
    }
}

// The pong comes back through the handler's SocketPong and restarts the idle timer.
void CWebListener::Ping(WebConnection socket) {
    if (QWebSocket* open = m_impl->Socket(socket); open && !m_impl->Over(socket))
        open->ping();
}

std::size_t CWebListener::Unsent(WebConnection socket) const {
    return m_impl->Unsent(socket);
}

// Ends with the WebSocket closing handshake, unlike Drop, which aborts. The entry goes when
// disconnected reaches Closed.
void CWebListener::CloseSocket(WebConnection socket) {
    if (QWebSocket* open = m_impl->Socket(socket))
        open->close();
}
