// SPDX-License-Identifier: MIT
// One TCP connection to the robot: byte primitives, the telemetry handshake, variable queries and the
// framed telemetry requests. Every wait is bounded by the read deadline; nothing here shows a message.
// One thread reads (the start-up checks, then the robot's worker); any thread may send at the same time: a
// text goes out at once, whole, and what the socket cannot take yet is written before any later text.
#pragma once

#include "link/CommandLog.h"
#include "link/HelloSeeker.h"
#include "link/LateQueries.h"
#include "link/LinkTap.h"
#include "link/RobotAddress.h"
#include "link/WireFormat.h"
#include "platform/Socket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

inline constexpr int kQueryTextSize = 64;
inline constexpr int kAnswerTextLimit = 128;
inline constexpr int kErrorTextSize = 32;
static_assert(kLateQueryTextSize == kQueryTextSize);
// A connect gives up after this: a host that drops connection attempts would otherwise hold it for the two
// minutes or so that Linux retries.
inline constexpr std::chrono::seconds kConnectBound{10};
// Between connecting the command channel and asking its version.
inline constexpr std::chrono::milliseconds kVersionQueryPause{500};
static_assert(kLoggedAnswerSize >= kAnswerTextLimit, "the command log keeps whole answers");
inline constexpr int kRequestAttempts = 11;
// Texts the robot has not taken off the connection yet are kept up to this much; a robot that leaves more
// unread has stopped reading, and a send to it fails.
inline constexpr std::size_t kMostUnsentBytes = 1 << 20;
inline constexpr int kRetryPauseMs = 10;

class CLinkSocket {
  public:
    CLinkSocket() = default;
    // A link whose sent texts, and its queries' answers, go into log.
    explicit CLinkSocket(CCommandLog* log) : m_log(log) {}
    ~CLinkSocket();
    CCommandLog* CommandLog() const { return m_log; }
    // Where a session recording sees this link's replies and texts; null while none records.
    // Once it returns, the tap it replaced is called no more.
    void SetTap(CLinkTap* tap);
    CLinkSocket(const CLinkSocket&) = delete;
    CLinkSocket& operator=(const CLinkSocket&) = delete;

    bool IsOpen() const { return m_socket != -1; }
    // True from the moment the peer closed, reset or broke the connection until another one takes its
    // place; meanwhile every operation fails at once instead of waiting for its deadline.
    bool HasHungUp() const { return m_hungUp; }
    // Whether a whole reply or answer has come on this connection since it was made.
    bool HadGoodReply() const { return m_goodReply; }
    // Looks, without waiting or reading, whether the peer has hung up; true when it has.
    bool CheckHangUp();
    // The address of the connected peer; false when there is none.
    bool PeerAddress(RobotAddress& address) const;

    // Connect closes a link that is still open first, so a failed Connect leaves it closed; errorText, when
    // given, holds at least 32 bytes.
    bool Connect(const RobotAddress& address, std::uint16_t port, char* errorText = nullptr);
    void Close();
    // While wake (a sys::MakeWakeEvent) is signalled, reads fail at once, and a wait under way wakes.
    void SetWake(int wake) { m_wake = wake; }
    void Drain();
    bool Send(const void* bytes, int count);
    // Writes what an earlier send left for later, as far as the socket takes it now.
    void Flush();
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
    // Up to ten audio frames; the number of whole frames that came, 0 for none or a reply refused.
    int GetAudioFrames(std::span<std::uint8_t, kAudioReplySize> buffer);
    bool ReadTelemetryBlock(int index, void* buffer, int size);

    // Telemetry array set-up on the command channel.
    bool SetupTelemetryArray(int index, const char* names, int bytes);

  private:
    void NoteHangUp(const sys::Result& result);
    // The link's mutex held: writes what is left, then as much of bytes as goes; the rest waits.
    bool WriteLocked(const std::uint8_t* bytes, std::size_t count);
    bool FlushLocked();
    bool SendTextLogged(const char* text, std::string_view source, std::uint64_t& sequence);
    bool ReadStringBefore(char* buffer, int limit, std::chrono::steady_clock::time_point deadline);
    // Notes why the query just sent got no answer, and gives its result, -1.
    int QueryFailed(std::uint64_t sequence, CommandOutcome why);
    bool ReadExactBefore(void* buffer, int count, std::chrono::steady_clock::time_point deadline);
    ReplyEnd EndOfRead() const { return m_hungUp ? ReplyEnd::HungUp : ReplyEnd::TimedOut; }
    // A telemetry read gave up: whatever of its reply is still to come must not be taken for a later one's.
    void NoteGaveUp() {
        if (!m_hungUp)
            m_step = Step::HelloDue;
    }
    // Before a telemetry exchange sends its request: when a read gave up since the stream was last in step,
    // sends the hello byte (once) and passes over everything up to its answer. False when the answer has not
    // come before deadline: the exchange then sends nothing, so no more replies pile up behind a stalled one.
    bool CatchUp(std::chrono::steady_clock::time_point deadline);
    void TapReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                  std::span<const std::uint8_t> body, ReplyEnd end) {
        if (end == ReplyEnd::Whole)
            m_goodReply = true;
        const std::lock_guard lock(m_mutex);
        if (m_tap != nullptr)
            m_tap->TakeReply(request, head, body, end);
    }
    void TapAnswer(const char* query, const char* echo, int echoBytes, const char* value, int valueBytes,
                   ReplyEnd end);

    // Guards the socket and its replacement, what waits to be written, the log's order of texts and the
    // tap. The reading thread reads m_socket without it: only that thread replaces the socket.
    mutable std::mutex m_mutex;
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_hungUp{false};
    std::atomic<bool> m_goodReply{false};
    std::vector<std::uint8_t> m_unsent;
    CCommandLog* m_log = nullptr;
    CLinkTap* m_tap = nullptr;
    int m_lastRead = 0; // bytes the last ReadExact or ReadString took off the socket, also when it failed
    int m_wake = -1;
    // The reading thread's: whether the telemetry stream is known to be in step with the requests.
    enum class Step : std::uint8_t { In, HelloDue, HelloSent };
    Step m_step = Step::In;
    CHelloSeeker m_seeker;
    CLateQueries m_lateQueries;
};
