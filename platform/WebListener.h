// SPDX-License-Identifier: MIT
// A TCP listener on the UI thread's event loop whose connections each get one HTTP answer or become
// WebSockets. It keeps the bounds (head size and time, connections in all and per address, idle time, message
// size, unsent and incoming bytes); what a request means is the handler's to decide, from the head's bytes
// alone. No Qt type crosses this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

using WebConnection = std::uint64_t;

struct WebLimits {
    std::size_t headBytes = 8192;
    // A connection that has not sent its whole head by then is closed.
    std::chrono::milliseconds headTime{2000};
    int connections = 16;
    // Connections of one address; a newcomer past it pushes out that address's oldest one still without a
    // head, or is closed.
    int perPeer = 4;
    // Taken beyond connections while every slot is held: such a connection stays only when its request is
    // known (it then takes the slot of a stranger's connection still without a head), else it is answered
    // 503.
    int spare = 8;
    std::chrono::milliseconds idle{10000};
    std::size_t messageBytes = 1024;
    // A WebSocket whose bytes waiting to go out pass this (ours and the kernel's) is closed: a peer that
    // does not read.
    std::size_t unsentBytes = 512 * 1024;
    // A WebSocket that sends more than this in a second is closed: no page sends a tenth of it, and Qt
    // answers pings by itself, so bytes are counted, not messages.
    std::size_t incomingBytesPerSecond = 32 * 1024;
};

// What to do with a request head: answer it and close, or hand the connection to the WebSocket handshake.
struct WebRoute {
    bool upgrade = false;
    std::string answer;    // the whole HTTP response, for an answer
    std::string origin;    // for an upgrade: the only Origin its handshake may carry
    std::uint64_t tag = 0; // for an upgrade: handed back when the socket opens
    bool known = false;    // the request carries a valid session or pairing: it may take a stranger's slot
};

class CWebHandler {
  public:
    // head holds the request head up to and with its empty line; tooLarge: none came within the limit.
    virtual WebRoute RouteHead(std::string_view peer, std::string_view head, bool tooLarge) = 0;
    virtual void SocketOpened(WebConnection socket, std::uint64_t tag) = 0;
    // A text message's bytes; a binary one closes the socket.
    virtual void SocketText(WebConnection socket, std::string_view text) = 0;
    virtual void SocketPong(WebConnection socket) = 0;
    // Once per opened socket, however it ended.
    virtual void SocketClosed(WebConnection socket) = 0;

  protected:
    ~CWebHandler() = default;
};

class CWebListener {
  public:
    explicit CWebListener(CWebHandler& handler, WebLimits limits = {});
    ~CWebListener();
    CWebListener(const CWebListener&) = delete;
    CWebListener& operator=(const CWebListener&) = delete;

    // address: an IPv4 address, or empty for every one. Empty on success, else why not ("Address already
    // in use"...).
    std::string Listen(std::string_view address, std::uint16_t port);
    // Stops listening and closes every connection; the handler hears of no socket closing after this.
    void Close();
    bool Listening() const;
    std::uint16_t Port() const;
    int Connections() const;

    void SendText(WebConnection socket, std::string_view text);
    void SendBinary(WebConnection socket, std::span<const std::uint8_t> bytes);
    void Ping(WebConnection socket);
    // Bytes written and not yet gone: ours and the kernel's send queue. Zero for a socket that is not open.
    std::size_t Unsent(WebConnection socket) const;
    // Closes the socket; the handler hears SocketClosed once it has gone.
    void CloseSocket(WebConnection socket);

  private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
