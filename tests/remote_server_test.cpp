// SPDX-License-Identifier: MIT
// The phone remote's listener on real loopback sockets, with the gate deciding: the WebSocket handshake's
// 101 and 403 as a browser meets them, and the bounds (head size and time, connections in all and per address
// from several loopback addresses, idle time, message size, binary messages, a ping flood, a peer that never
// reads).
#include "platform/WebListener.h"
#include "remote/RemoteGate.h"
#include "tests/support/CountingRandom.h"
#include "tests/support/PhonePairing.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The listener has a loopback address of its own. Clients bind to other ones, so that a single
// machine can play several peers.
constexpr const char* kAddress = "127.0.77.1";

// Leaves each decision about a request to the real gate and merely records what the listener
// reports, so the tests see the listener and the gate working together.
class GateHandler final : public CWebHandler {
  public:
    CPairing pairing{CountingRandom()};
    CRefusalLimit refusals;
    // Built from the two members above, which therefore have to be declared before it.
    CRemoteGate gate{pairing, refusals, "<html>page</html>", "default-src 'none'"};
    std::vector<std::uint64_t> opened;
    std::vector<std::string> texts;
    int closed = 0;

    WebRoute RouteHead(std::string_view peer, std::string_view head, bool tooLarge) override {
        return gate.Route(peer, head, tooLarge, TickClockNow());
    }
    void SocketOpened(WebConnection, std::uint64_t tag) override { opened.push_back(tag); }
    // The view owns no characters, so the text is copied to be looked at later.
    void SocketText(WebConnection, std::string_view text) override { texts.emplace_back(text); }
    void SocketPong(WebConnection) override {}
    void SocketClosed(WebConnection) override { ++closed; }
};

class RemoteServer : public testing::Test {
  protected:
    void SetUp() override {
        // Both times are shortened so the tests need not wait long. The listener takes the limits
        // in its constructor, so they are set before it is made.
        limits.idle = 500ms;
        limits.headTime = 1s;
        listener = std::make_unique<CWebListener>(handler, limits);
        ASSERT_EQ(listener->Listen(kAddress, 0), "");
        // The gate can be told the port only after Listen, since port 0 lets the system choose it.
        handler.gate.SetPort(listener->Port());
        host = std::string(kAddress) + ':' + std::to_string(listener->Port());
        // Pairs directly with the pairing object, without HTTP, so no connection has been made
        // when a test begins and the counts start from zero.
        const auto session = handler.pairing.Pair(PairingCode(handler.pairing.Secret(TickClockNow())),
                                                  "127.0.0.1", TickClockNow());
        ASSERT_TRUE(session);
        cookie = "velkaro_session=" + *session;
    }

    // Sends bytes on a plain connection and returns all that comes back before the server closes it.
    std::string Exchange(const std::string& bytes) { return HttpExchange(kAddress, listener->Port(), bytes); }

    // An empty origin or cookie leaves that header out altogether, which is how the cases with no
    // origin and no session are made. The last line break is the blank line that ends the head.
    std::string Handshake(std::string_view origin, std::string_view cookieValue) {
        std::string head = "GET /ws HTTP/1.1\r\nHost: " + host +
                           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (!origin.empty())
            head += "Origin: " + std::string(origin) + "\r\n";
        if (!cookieValue.empty())
            head += "Cookie: " + std::string(cookieValue) + "\r\n";
        return head + "\r\n";
    }

    std::unique_ptr<QWebSocket> OpenSocket(const QString& origin) {
        auto socket = std::make_unique<QWebSocket>(origin);
        QNetworkRequest request(QUrl(QString::fromStdString("ws://" + host + "/ws")));
        request.setRawHeader("Cookie", QByteArray::fromStdString(cookie));
        // Opening only starts here and the socket is returned at once. It connects while the event
        // loop runs, so callers wait with Opened.
        socket->open(request);
        return socket;
    }

    // Both ends see the socket open.
    bool Opened(QWebSocket& socket, std::size_t count) {
        // The count is of all sockets opened so far in the test, not of this one: a second socket
        // has to be awaited with 2.
        return QTest::qWaitFor(
            [&] {
                return handler.opened.size() == count && socket.state() == QAbstractSocket::ConnectedState;
            },
            3000);
    }

    // A connection from the given loopback address that sends nothing.
    std::unique_ptr<QTcpSocket> Idle(const std::string& from) {
        auto socket = std::make_unique<QTcpSocket>();
        // Binding before connecting sets the source address, and that is what the listener counts
        // connections by.
        socket->bind(QHostAddress(QString::fromStdString(from)));
        socket->connectToHost(kAddress, listener->Port());
        return socket;
    }

    // A WebSocket written by hand that reads nothing past its handshake: Qt's own buffer takes a few bytes,
    // the kernel's fills, and then the desktop's side must hold what it sends.
    std::unique_ptr<QTcpSocket> NeverReading() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setReadBufferSize(256);
        socket->connectToHost(kAddress, listener->Port());
        EXPECT_TRUE(socket->waitForConnected(2000));
        socket->write(QByteArray::fromStdString(Handshake("http://" + host, cookie)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 3000));
        // peek looks at the answer without taking it out of the buffer, so the small read buffer
        // stays occupied.
        EXPECT_TRUE(socket->peek(12).startsWith("HTTP/1.1 101"));
        return socket;
    }

    // The listener calls into the handler, so the handler is declared first and outlives it.
    GateHandler handler;
    WebLimits limits;
    std::unique_ptr<CWebListener> listener;
    std::string host;
    std::string cookie;
};

// "HTTP/1.1 " is nine characters and the three digits of the status follow, so "HTTP/1.1 101"
// gives 101. An answer that is empty, too short or begins otherwise gives 0, which matches no
// expected status.
int StatusOf(const std::string& answer) {
    return answer.size() >= 12 && answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

} // namespace

TEST_F(RemoteServer, TheHandshakeNeedsTheSessionAndThePagesOwnOrigin) {
    const std::string own = "http://" + host;
    struct Case {
        const char* name;
        std::string origin;
        std::string cookie;
        int status;
    };
    // Each row after the first differs from it in one thing, the origin or the cookie, so a 403
    // can be put down to that one.
    const Case cases[] = {
        {"own origin with session", own, cookie, 101},
        {"another origin", "http://evil.example", cookie, 403},
        {"no origin", "", cookie, 403},
        {"no session", own, "", 403},
        {"a made-up session", own, "velkaro_session=00", 403},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(Exchange(Handshake(c.origin, c.cookie)).substr(0, 12)), c.status) << c.name;
}

TEST_F(RemoteServer, AWebSocketCarriesMessagesBothWaysAndItsCloseIsHeard) {
    auto socket = OpenSocket(QString::fromStdString("http://" + host));
    std::vector<std::string> received;
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                     [&](const QString& text) { received.push_back(text.toStdString()); });
    ASSERT_TRUE(Opened(*socket, 1));
    EXPECT_EQ(handler.opened[0], 1u) << "the session's phone number";
    socket->sendTextMessage("down walk-fwd");
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.texts.size() == 1; }, 3000));
    EXPECT_EQ(handler.texts[0], "down walk-fwd");
    listener->SendText(1, "hello");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 3000));
    EXPECT_EQ(received[0], "hello");
    socket->close();
    // The handler hears of the close before the test looks for the connection to be gone; both are
    // awaited, as the count may fall later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.closed == 1; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener->Connections() == 0; }, 3000))
        << "the connection went with it";
}

TEST_F(RemoteServer, AWebSocketThatSpeaksOutlivesTheIdleLimitAndOneThatIsSilentDoesNot) {
    auto talking = OpenSocket(QString::fromStdString("http://" + host));
    ASSERT_TRUE(Opened(*talking, 1));
    auto silent = OpenSocket(QString::fromStdString("http://" + host));
    ASSERT_TRUE(Opened(*silent, 2));
    const auto start = std::chrono::steady_clock::now();
    // Three idle limits are 1.5 seconds, with a message about every 125 ms, a quarter of the
    // limit. The waits also run the event loop, without which neither the listener's closing nor
    // the silent socket's notice of it would happen.
    while (std::chrono::steady_clock::now() - start < 3 * limits.idle) {
        talking->sendTextMessage("held walk-fwd");
        QTest::qWait(static_cast<int>(limits.idle.count() / 4));
    }
    EXPECT_EQ(talking->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(silent->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(handler.closed, 1);
}

TEST_F(RemoteServer, AWebSocketFromAnotherOriginNeverOpens) {
    auto socket = OpenSocket("http://evil.example");
    // There is no event to wait for when nothing should happen, so the test gives a wrong opening
    // time to show itself.
    QTest::qWait(300);
    EXPECT_TRUE(handler.opened.empty());
    EXPECT_NE(socket->state(), QAbstractSocket::ConnectedState);
}

TEST_F(RemoteServer, AMessageOverTheLimitClosesTheSocket) {
    auto socket = OpenSocket(QString::fromStdString("http://" + host));
    ASSERT_TRUE(Opened(*socket, 1));
    // Each 'a' is one byte in UTF-8, so the length in characters is the size the limit is compared
    // with. The limit itself is still accepted; one byte more closes the socket and is not
    // delivered.
    socket->sendTextMessage(QString(static_cast<qsizetype>(limits.messageBytes), 'a'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.texts.size() == 1; }, 3000))
        << "at the limit it is taken";
    socket->sendTextMessage(QString(static_cast<qsizetype>(limits.messageBytes) + 1, 'a'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.closed == 1; }, 3000));
    EXPECT_EQ(handler.texts.size(), 1u);
}

TEST_F(RemoteServer, AHeadOverTheLimitIsAnswered431) {
    // The padding alone is as long as the limit, so the other header lines are sure to take the
    // head past it.
    const std::string big =
        "GET / HTTP/1.1\r\nHost: " + host + "\r\nX: " + std::string(limits.headBytes, 'a') + "\r\n\r\n";
    EXPECT_EQ(StatusOf(Exchange(big)), 431);
    const std::string page = "GET / HTTP/1.1\r\nHost: " + host + "\r\nCookie: " + cookie + "\r\n\r\n";
    // A new connection with an ordinary head is served as usual after the refusal. The 17 is the
    // length of the page given to the gate.
    const std::string answer = Exchange(page);
    EXPECT_EQ(StatusOf(answer), 200);
    EXPECT_EQ(answer.substr(answer.size() - 17), "<html>page</html>");
}

TEST_F(RemoteServer, ConnectionsArePerAddressAndAPairedPhoneTakesAStrangersSlot) {
    // One address: a fifth idle connection pushes out that address's oldest.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // The loop runs to perPeer inclusive, which makes one connection more than an address may
    // have.
    for (int i = 0; i <= limits.perPeer; ++i)
        idle.push_back(Idle("127.0.78.1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle[0]->state() == QAbstractSocket::UnconnectedState; }, 3000));
    // The newcomer takes the oldest one's place and is not added to it, so the count stays at the
    // bound.
    EXPECT_EQ(listener->Connections(), limits.perPeer);
    // Several addresses fill every slot and every spare place, and churn.
    const int addresses = (limits.connections + limits.spare) / limits.perPeer;
    // This makes addresses + 1 further addresses with perPeer connections each. That is more than
    // all the places together even when the division above rounds down, so some must be pushed out
    // or turned away.
    for (int a = 2; a <= addresses + 2; ++a)
        for (int i = 0; i < limits.perPeer; ++i)
            idle.push_back(Idle("127.0.78." + std::to_string(a)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listener->Connections() == limits.connections + limits.spare; }, 3000));
    EXPECT_EQ(StatusOf(HttpGet(kAddress, listener->Port(), "/", {}, "127.0.79.1")), 503)
        << "a stranger beyond the slots is turned away";
    // Every place is taken at this point, so the page can come only if the session's cookie wins a
    // place from a connection without one.
    const std::string page = HttpGet(kAddress, listener->Port(), "/", "Cookie: " + cookie + "\r\n");
    EXPECT_EQ(StatusOf(page), 200) << "the paired phone is not locked out";
    auto socket = OpenSocket(QString::fromStdString("http://" + host));
    EXPECT_TRUE(Opened(*socket, 1)) << "nor is its WebSocket";
    EXPECT_LE(listener->Connections(), limits.connections + limits.spare);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener->Connections() <= 1; }, 3000))
        << "connections without a head are closed after the head time (the socket may have gone idle too)";
}

TEST_F(RemoteServer, ABinaryMessageClosesTheSocket) {
    auto socket = OpenSocket(QString::fromStdString("http://" + host));
    ASSERT_TRUE(Opened(*socket, 1));
    socket->sendBinaryMessage("down walk-fwd");
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.closed == 1; }, 3000));
    // The content would be a valid command as text, so an empty list shows that binary data is not
    // handed on as if it were text.
    EXPECT_TRUE(handler.texts.empty());
}

TEST_F(RemoteServer, APingFloodIsClosedWithinTheRateWindow) {
    auto socket = NeverReading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.opened.size() == 1; }, 3000));
    // Masked pings of 125 bytes, as fast as the socket takes them, for at most five seconds.
    QByteArray ping("\x89\xfd\x01\x02\x03\x04", 6);
    // Masks a payload whose bytes are all 7 with the key bytes 1 to 4 from the head in turn. The
    // first is sent as 7 ^ 1 = 6, and the receiver gets 6 ^ 1 = 7 back.
    for (int i = 0; i < 125; ++i)
        ping += static_cast<char>(7 ^ (i % 4 + 1));
    // One ping is 6 + 125 = 131 bytes, so a chunk of 512 is 67,072 bytes.
    const QByteArray chunk = ping.repeated(512);
    const auto start = std::chrono::steady_clock::now();
    while (handler.closed == 0 && std::chrono::steady_clock::now() - start < 5s) {
        // Writes more only while fewer than four chunks are queued, so the test's own buffer stays
        // below five chunks however slowly the server reads.
        if (socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
        QTest::qWait(5);
    }
    const auto closedAfter = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(handler.closed, 1);
    EXPECT_LE(closedAfter, 2s) << "a second's window and a check";
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener->Connections() == 0; }, 3000));
}

TEST_F(RemoteServer, APeerThatNeverReadsIsClosedOnceItsUnsentBytesPassTheBound) {
    auto socket = NeverReading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler.opened.size() == 1; }, 3000));
    const std::vector<std::uint8_t> picture(64 * 1024, 0x55);
    std::size_t mostUnsent = 0;
    for (int i = 0; i < 200 && handler.closed == 0; ++i) {
        listener->SendBinary(1, picture);
        // Measured straight after each send, before the event loop can pass anything on to the
        // kernel, so the highest value is not missed.
        mostUnsent = std::max(mostUnsent, listener->Unsent(1));
        QTest::qWait(5);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.closed == 1; }, 3000));
    EXPECT_GT(mostUnsent, 0u);
    // The bound may be crossed by the message that reaches it, hence one picture on top; the 64
    // bytes leave room for the frame's own header.
    EXPECT_LE(mostUnsent, limits.unsentBytes + picture.size() + 64)
        << "no more than one message past the bound";
    EXPECT_EQ(listener->Unsent(1), 0u) << "gone";
}

TEST_F(RemoteServer, OffNothingListensAndABusyPortIsAnError) {
    // Uses the same address and port while the fixture's listener still holds them, so Listen has
    // to fail with a text and leave this one not listening.
    CWebListener second(handler);
    const std::string why = second.Listen(kAddress, listener->Port());
    EXPECT_NE(why, "");
    EXPECT_FALSE(second.Listening());
    listener->Close();
    EXPECT_FALSE(listener->Listening());
    QTcpSocket socket;
    // The port is taken from the host text, after its colon, because the listener has already been
    // closed.
    socket.connectToHost(kAddress, static_cast<quint16>(std::stoi(host.substr(host.find(':') + 1))));
    EXPECT_FALSE(socket.waitForConnected(1000));
}
