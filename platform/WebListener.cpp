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

#include <map>
#include <utility>
#include <vector>

namespace {

// Room for a picture or a burst of messages once a connection is a WebSocket.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
// The timer that closes a connection whose request has not come, found again when it has become a WebSocket.
const char* const kHeadTimer = "velkaro-head-timer";

std::string PeerKey(const QHostAddress& address, quint16 port) {
    return address.toString().toStdString() + ':' + std::to_string(port);
}

} // namespace

class CWebListener::Impl {
  public:
    Impl(CWebHandler& handler, WebLimits limits) : m_handler(handler), m_limits(limits) {
        m_sockets.setHandshakeTimeout(static_cast<int>(m_limits.idle.count()));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { Accept(); });
        QObject::connect(&m_sockets, &QWebSocketServer::originAuthenticationRequired,
                         [this](QWebSocketCorsAuthenticator* check) { CheckOrigin(*check); });
        QObject::connect(&m_sockets, &QWebSocketServer::newConnection, [this] { Opened(); });
    }
    ~Impl() { Close(); }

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
        return {};
    }

    void Close() {
        m_server.close();
        for (auto& [id, open] : m_open) {
            QObject::disconnect(open.socket, nullptr, nullptr, nullptr);
            open.socket->abort();
            delete open.socket;
        }
        m_open.clear();
        for (QPointer<QTcpSocket>& socket : m_accepted)
            if (socket) {
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
                socket->abort();
                delete socket.data();
            }
        m_accepted.clear();
        m_handoffs.clear();
    }

    bool Listening() const { return m_server.isListening(); }
    std::uint16_t Port() const { return m_server.serverPort(); }

    int Connections() {
        std::erase_if(m_accepted, [](const QPointer<QTcpSocket>& socket) { return socket.isNull(); });
        return static_cast<int>(m_accepted.size() + m_open.size());
    }

    QWebSocket* Socket(WebConnection id) {
        const auto found = m_open.find(id);
        return found == m_open.end() ? nullptr : found->second.socket;
    }

  private:
    struct Handoff {
        std::string origin;
        std::uint64_t tag = 0;
        QPointer<QTcpSocket> tcp;
    };
    struct Open {
        QWebSocket* socket = nullptr;
        QTimer* idle = nullptr;
    };

    void Accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            if (Connections() >= m_limits.connections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            m_accepted.emplace_back(socket);
            socket->setReadBufferSize(static_cast<qint64>(m_limits.headBytes) + 1);
            auto* idle = new QTimer(socket);
            idle->setObjectName(kHeadTimer);
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
            idle->start(m_limits.idle);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { ReadHead(*socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
        }
    }

    void ReadHead(QTcpSocket& socket) {
        const QByteArray seen = socket.peek(static_cast<qint64>(m_limits.headBytes) + 1);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        const bool tooLarge = end < 0 || end + 4 > static_cast<qsizetype>(m_limits.headBytes);
        if (end < 0 && seen.size() <= static_cast<qsizetype>(m_limits.headBytes))
            return;
        const std::string peer = socket.peerAddress().toString().toStdString();
        const std::string_view head =
            tooLarge ? std::string_view()
                     : std::string_view(seen.constData(), static_cast<std::size_t>(end + 4));
        WebRoute route = m_handler.RouteHead(peer, head, tooLarge);
        QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (!route.upgrade) {
            socket.readAll();
            QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket] { socket.readAll(); });
            socket.write(route.answer.data(), static_cast<qint64>(route.answer.size()));
            socket.disconnectFromHost();
            return;
        }
        // From here the WebSocket owns the connection: ours go, but for a handshake that fails.
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.setReadBufferSize(kSocketReadBuffer);
        const std::string key = PeerKey(socket.peerAddress(), socket.peerPort());
        m_handoffs[key] = {std::move(route.origin), route.tag, &socket};
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket,
                         [this, key, &socket] { HandshakeFailed(key, socket); });
        m_sockets.handleConnection(&socket);
    }

    void HandshakeFailed(const std::string& key, QTcpSocket& socket) {
        const auto found = m_handoffs.find(key);
        if (found == m_handoffs.end() || found->second.tcp != &socket)
            return;
        m_handoffs.erase(found);
        socket.deleteLater();
    }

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
            if (found == m_handoffs.end() || found->second.origin != socket->origin().toStdString()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            const Handoff handoff = found->second;
            m_handoffs.erase(found);
            // The WebSocket owns its connection now and deletes it; it is counted as an open socket.
            std::erase_if(m_accepted,
                          [&](const QPointer<QTcpSocket>& socket) { return socket == handoff.tcp; });
            if (handoff.tcp)
                if (auto* headTimer = handoff.tcp->findChild<QTimer*>(kHeadTimer, Qt::FindDirectChildrenOnly))
                    headTimer->stop();
            const WebConnection id = ++m_lastId;
            socket->setParent(nullptr);
            socket->setMaxAllowedIncomingFrameSize(m_limits.messageBytes);
            socket->setMaxAllowedIncomingMessageSize(m_limits.messageBytes);
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->close(); });
            idle->start(m_limits.idle);
            m_open[id] = {socket, idle};
            const auto heard = [this, id, idle](const QByteArray& bytes) {
                idle->start(m_limits.idle);
                m_handler.SocketText(
                    id, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            };
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [heard](const QString& text) { heard(text.toUtf8()); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, heard);
            QObject::connect(socket, &QWebSocket::pong, socket, [this, id, idle](quint64, const QByteArray&) {
                idle->start(m_limits.idle);
                m_handler.SocketPong(id);
            });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this, id] { Closed(id); });
            m_handler.SocketOpened(id, handoff.tag);
        }
    }

    void Closed(WebConnection id) {
        const auto found = m_open.find(id);
        if (found == m_open.end())
            return;
        const Open open = found->second;
        m_open.erase(found);
        QObject::disconnect(open.socket, nullptr, nullptr, nullptr);
        open.socket->deleteLater(); // and the connection it owns
        m_handler.SocketClosed(id);
    }

    CWebHandler& m_handler;
    const WebLimits m_limits;
    QTcpServer m_server;
    QWebSocketServer m_sockets{QStringLiteral("velkaro"), QWebSocketServer::NonSecureMode};
    std::vector<QPointer<QTcpSocket>> m_accepted;
    std::map<std::string, Handoff> m_handoffs;
    std::map<WebConnection, Open> m_open;
    WebConnection m_lastId = 0;

    friend class CWebListener;
};

CWebListener::CWebListener(CWebHandler& handler, WebLimits limits)
    : m_impl(std::make_unique<Impl>(handler, limits)) {}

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

int CWebListener::Connections() const {
    return m_impl->Connections();
}

void CWebListener::SendText(WebConnection socket, std::string_view text) {
    if (QWebSocket* open = m_impl->Socket(socket))
        open->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void CWebListener::SendBinary(WebConnection socket, std::span<const std::uint8_t> bytes) {
    if (QWebSocket* open = m_impl->Socket(socket))
        open->sendBinaryMessage(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size())));
}

void CWebListener::Ping(WebConnection socket) {
    if (QWebSocket* open = m_impl->Socket(socket))
        open->ping();
}

void CWebListener::CloseSocket(WebConnection socket) {
    if (QWebSocket* open = m_impl->Socket(socket))
        open->close();
}
