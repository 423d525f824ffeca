// SPDX-License-Identifier: MIT
// One TCP connection to the robot: byte primitives, the telemetry handshake, variable queries and the
// framed telemetry requests. Every wait is bounded by the read deadline; nothing here shows a message.
#pragma once

#include "link/CommandLog.h"
#include "link/LinkTap.h"
#include "link/RobotAddress.h"
#include "link/WireFormat.h"
#include "platform/Socket.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int kQueryTextSize = 64;
inline constexpr int kAnswerTextLimit = 128;
inline constexpr int kErrorTextSize = 32;
// Between connecting the command channel and asking its version.
inline constexpr std::chrono::milliseconds kVersionQueryPause{500};
static_assert(kLoggedAnswerSize >= kAnswerTextLimit, "the command log keeps whole answers");
inline constexpr int kRequestAttempts = 11;
inline constexpr int kRetryPauseMs = 10;

class CLinkSocket {
  public:
    CLinkSocket() = default;
    // A link whose sent texts, and its queries' answers, go into log.
    explicit CLinkSocket(CCommandLog* log) : m_log(log) {}
    ~CLinkSocket();
    CCommandLog* CommandLog() const { return m_log; }
    // Where a session recording sees this link's replies and texts; null while none records.
    void SetTap(CLinkTap* tap) { m_tap = tap; }
    CLinkSocket(const CLinkSocket&) = delete;
    CLinkSocket& operator=(const CLinkSocket&) = delete;

    bool IsOpen() const { return m_socket != -1; }
    // True from the moment the peer closed, reset or broke the connection until another one takes its
    // place; meanwhile every operation fails at once instead of waiting for its deadline.
    bool HasHungUp() const { return m_hungUp; }
    // Looks, without waiting or reading, whether the peer has hung up; true when it has.
    bool CheckHangUp();
    // The address of the connected peer; false when there is none.
    bool PeerAddress(RobotAddress& address) const;

    // Connect closes a link that is still open first, so a failed Connect leaves it closed; errorText, when
    // given, holds at least 32 bytes.
    bool Connect(const RobotAddress& address, std::uint16_t port, char* errorText = nullptr);
    void Close();
    void Drain();
    bool Send(const void* bytes, int count);
    bool ReadExact(void* buffer, int count);
    // The whole text, not each of its bytes, must arrive within one read deadline.
    bool ReadString(char* buffer, int limit);
    // source names who asked, for the command log ("key W"); empty for the program's own texts.
    bool SendText(const char* text, std::string_view source = {});

    bool Hello(const RobotAddress& address, char* errorText = nullptr);
    bool Ping(std::span<std::uint8_t, kHelloReplyLength> reply);
    int QueryVariable(const char* name);
    bool CheckVersion(const RobotAddress& address, char* errorText = nullptr);
    // The checks of Hello and CheckVersion on a link already connected; neither closes it.
    bool HelloReplyIsRight();
    bool VersionIsRecent();

    // Connecting without waiting, for a reconnection: StartConnect on a closed link, then PollConnect at
    // later moments: 1 connected, 0 still on its way, -1 failed (the link is closed again).
    bool StartConnect(const RobotAddress& address, std::uint16_t port);
    int PollConnect();
    // Closes this link's connection and carries on with the one of from, which is left closed.
    void TakeConnection(CLinkSocket& from);

    // Framed telemetry requests.
    int Request(int code, void* buffer, int minimum, int maximum);
    bool RequestRetry(int code, void* buffer, int size);
    bool GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize> buffer);
    bool GetColorMap(std::span<std::uint8_t, kColorMapSize> buffer);
    bool ReadTelemetryBlock(int index, void* buffer, int size);

    // Telemetry array set-up on the command channel.
    bool SetupTelemetryArray(int index, const char* names, int bytes);

  private:
    void NoteHangUp(const sys::Result& result);
    // Notes why the query just sent got no answer, and gives its result, -1.
    int QueryFailed(CommandOutcome why);
    bool ReadExactBefore(void* buffer, int count, std::chrono::steady_clock::time_point deadline);
    ReplyEnd EndOfRead() const { return m_hungUp ? ReplyEnd::HungUp : ReplyEnd::TimedOut; }
    void TapReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> body, ReplyEnd end) {
        if (m_tap != nullptr)
            m_tap->TakeReply(request, head, body, end);
    }
    void TapAnswer(const char* query, const char* echo, int echoBytes, const char* value, int valueBytes,
                   ReplyEnd end);

    int m_socket = -1;
    bool m_hungUp = false;
    CCommandLog* m_log = nullptr;
    std::uint64_t m_lastLogged = 0;
    CLinkTap* m_tap = nullptr;
    int m_lastRead = 0; // bytes the last ReadExact or ReadString took off the socket, also when it failed
};

extern CLinkSocket g_telemetryLink;
extern CLinkSocket g_commandLink;
