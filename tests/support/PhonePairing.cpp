// SPDX-License-Identifier: MIT
#include "tests/support/PhonePairing.h"

#include "remote/Pairing.h"
#include "remote/RemoteGate.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

// Pairs a phone over raw loopback HTTP and signs its messages afterwards. PairPhone splits the
// pairing address, turns its secret into a code, and sends that through HttpGet, which writes the
// request text for HttpExchange to carry on a fresh socket. The same secret gives the signing key,
// which goes back to the caller beside the session cookie. A CPageSigner built from that key then
// numbers and signs each message.
std::string HttpExchange(const std::string& host, std::uint16_t port, const std::string& bytes,
                         const std::string& from) {
    QTcpSocket socket;
    if (!from.empty())
        socket.bind(QHostAddress(QString::fromStdString(from)));
    socket.connectToHost(QString::fromStdString(host), port);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    QByteArray answer;
    (void)QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        3000);
    // Picks up bytes that arrived between the last read and the disconnect. When the wait runs out
    // instead, whatever has come so far is returned.
    answer += socket.readAll();
    return answer.toStdString();
}

std::string HttpGet(const std::string& host, std::uint16_t port, const std::string& path,
                    const std::string& extraHeaders, const std::string& from) {
    // The closing "\r\n" is the blank line that ends the headers, so extraHeaders must bring its
    // own line end after each header.
    return HttpExchange(host, port,
                        "GET " + path + " HTTP/1.1\r\nHost: " + host + ':' + std::to_string(port) + "\r\n" +
                            extraHeaders + "\r\n",
                        from);
}

std::optional<PhoneKeys> PairPhone(const std::string& pairingAddress, const std::string& from) {
    // http://HOST:PORT/pair#SECRET
    const std::size_t hostAt = pairingAddress.find("//") + 2;
    const std::size_t colon = pairingAddress.find(':', hostAt);
    const std::size_t slash = pairingAddress.find('/', colon);
    const std::size_t hash = pairingAddress.find('#', slash);
    // A missing "//" makes npos + 2 wrap round to 1, which hostAt < 2 catches.
    if (hostAt < 2 || colon == std::string::npos || slash == std::string::npos || hash == std::string::npos)
        return std::nullopt;
    const std::string host = pairingAddress.substr(hostAt, colon - hostAt);
    const auto port =
        static_cast<std::uint16_t>(std::stoi(pairingAddress.substr(colon + 1, slash - colon - 1)));
    const std::string secret = pairingAddress.substr(hash + 1);
    const std::string answer = HttpGet(host, port, "/pair?code=" + PairingCode(secret),
                                       std::string(kPairingHeader) + ": 1\r\n", from);
    const std::size_t at = answer.find("Set-Cookie: ");
    if (answer.rfind("HTTP/1.1 204", 0) != 0 || at == std::string::npos)
        return std::nullopt;
    // 12 is the length of "Set-Cookie: ", so "Set-Cookie: velkaro_session=abc; Path=/" gives
    // "velkaro_session=abc".
    return PhoneKeys{answer.substr(at + 12, answer.find(';', at) - at - 12), SigningKey(secret)};
}

std::string CPageSigner::Sign(const std::string& text) {
    // Incremented before use, so the first message carries 1 and equal texts still get different
    // counters.
    return SignedMessage(m_key, ++m_counter, text);
}
