// SPDX-License-Identifier: MIT
// A phone's page as the tests play it: a loopback WebSocket opened with a paired session's cookie, every
// message signed as the page signs it, the desktop's texts kept in order, pictures counted and acknowledged.
#pragma once

#include "remote/PhoneWatch.h"
#include "tests/support/PhonePairing.h"

#include <QNetworkRequest>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <cstdint>
#include <string>
#include <vector>

// A page's end of the link: messages in, counted; pictures acknowledged as drawn unless told otherwise.
class PhoneClient {
  public:
    PhoneClient(const std::string& host, const PhoneKeys& keys, bool drawsPictures = true)
        : m_socket(QString::fromStdString("http://" + host)), m_signer(keys.key) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            (text.startsWith("{\"t\":\"refused\"") ? refusals : texts).push_back(text.toStdString());
        });
        QObject::connect(
            &m_socket, &QWebSocket::binaryMessageReceived, [this, drawsPictures](const QByteArray& bytes) {
                if (bytes.isEmpty() || bytes[0] != 'P')
                    return;
                ++pictures;
                std::uint32_t number = 0;
                for (int i = 0; i < 4; ++i)
                    number |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[1 + i])) << (8 * i);
                if (drawsPictures)
                    Send("shown " + std::to_string(number));
            });
        QNetworkRequest request(QUrl(QString::fromStdString("ws://" + host + "/ws")));
        request.setRawHeader("Cookie", QByteArray::fromStdString(keys.cookie));
        m_socket.open(request);
    }

    bool WaitOpen() {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState && !texts.empty(); }, 3000);
    }
    // Signed, as the page sends every message.
    void Send(const std::string& text) { SendRaw(m_signer.Sign(text)); }
    void SendRaw(const std::string& text) {
        m_socket.sendTextMessage(QString::fromStdString(text));
        m_socket.flush();
    }
    bool Open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void Close() { m_socket.close(); }
    // Repeats "held" every 200 ms, as a page does while a walk button is held.
    void KeepHolding(const std::string& walk) {
        QObject::connect(&m_repeat, &QTimer::timeout, [this, walk] { Send("held " + walk); });
        m_repeat.start(kHeldRepeat);
    }
    // The last status's driver field.
    std::string Driver() const {
        if (texts.empty())
            return {};
        const std::string& last = texts.back();
        const std::size_t at = last.find("\"driver\":\"") + 10;
        return last.substr(at, last.find('"', at) - at);
    }
    // Whether the last status holds this text ("\"robot\":2").
    bool LastHas(const std::string& part) const {
        return !texts.empty() && texts.back().find(part) != std::string::npos;
    }
    void StopHolding() { m_repeat.stop(); }

    std::vector<std::string> texts;
    std::vector<std::string> refusals;
    int pictures = 0;

  private:
    QWebSocket m_socket;
    CPageSigner m_signer;
    QTimer m_repeat;
};
