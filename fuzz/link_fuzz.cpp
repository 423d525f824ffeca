// SPDX-License-Identifier: MIT
// Plays the robot to the link: the fuzzer's bytes are the robot's replies, separated by kNextReply, to the
// link's real operations in turn on both channels. Each operation gets a loopback connection of its own; the
// peer answers once the request has arrived and then closes its sending side, so no read waits out its
// deadline. Aborts when an operation outlasts its bound, sends the wrong request, or returns other than
// what a reference reading of the reply gives (so a length outside its caller's bounds is never accepted).
#include "link/LinkSocket.h"
#include "tests/support/Loopback.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <span>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kNextReply = "|NEXT|";

// The link's own bounds: a read gives up at its deadline (with room here for a busy machine), and a retried
// request pauses after each of its empty replies.
constexpr auto kReadBound = kReadDeadline + std::chrono::milliseconds(500);
constexpr auto kRetryBound = std::chrono::milliseconds(kRequestAttempts * kRetryPauseMs);
// How long the peer waits for the link to connect, send its request or hang up before it calls it a hang.
constexpr int kPeerPatienceMs = 5000;

constexpr int kAudioFrame = kAudioFrameSize;
constexpr int kAudioMost = kMostAudioFrames * kAudioFrameSize;
constexpr std::string_view kQueriedName = kVersionVariable;

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "link_fuzz: %s\n", why);
    std::abort();
}

void Require(bool holds, const char* why) {
    if (!holds)
        Fail(why);
}

// The robot's end: two listeners on a loopback address of the process's own, serving one connection per
// operation from the reply the fuzz input gives it.
class CScriptedRobot {
  public:
    CScriptedRobot() {
        for (int attempt = 0; attempt < 200 && !m_listening; ++attempt) {
            const unsigned pid = static_cast<unsigned>(::getpid());
            m_address = {127, 66, static_cast<std::uint8_t>(pid >> 8),
                         static_cast<std::uint8_t>((pid + static_cast<unsigned>(attempt)) % 254 + 1)};
            m_listening = Listen(0, kTelemetryPort) && Listen(1, kCommandPort);
            if (!m_listening)
                CloseListeners();
        }
        Require(m_listening, "cannot listen on a loopback address");
        m_thread = std::thread([this] { Run(); });
    }

    ~CScriptedRobot() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
        CloseListeners();
    }

    const RobotAddress& Address() const { return m_address; }

    // The next connection gets reply: at once when sendAtOnce, else after the request has arrived.
    void Serve(Bytes reply, bool sendAtOnce) {
        std::lock_guard lock(m_mutex);
        m_reply = reply;
        m_sendAtOnce = sendAtOnce;
        m_request.clear();
        m_phase = Phase::Waiting;
        m_changed.notify_all();
    }

    // Waits until the reply has gone out and the sending side is closed.
    void WaitSent() { WaitFor(Phase::Sent); }

    // Waits until the link has hung up and the connection is gone; the bytes the link sent.
    std::vector<std::uint8_t> WaitDone() {
        WaitFor(Phase::Done);
        std::lock_guard lock(m_mutex);
        return m_request;
    }

  private:
    enum class Phase { Idle, Waiting, Sent, Done };

    bool Listen(int index, std::uint16_t port) {
        m_listeners[static_cast<std::size_t>(index)] = ListenOnLoopback(m_address, port, 4);
        return m_listeners[static_cast<std::size_t>(index)] != -1;
    }

    void CloseListeners() {
        for (int& fd : m_listeners) {
            if (fd != -1)
                ::close(fd);
            fd = -1;
        }
    }

    void WaitFor(Phase phase) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(2 * kPeerPatienceMs),
                                [&] { return m_phase >= phase; }))
            Fail("the scripted robot never got that far");
    }

    void SetPhase(Phase phase) {
        std::lock_guard lock(m_mutex);
        m_phase = phase;
        m_changed.notify_all();
    }

    void Record(const std::uint8_t* bytes, ssize_t count) {
        std::lock_guard lock(m_mutex);
        m_request.insert(m_request.end(), bytes, bytes + count);
    }

    // Reads what the link sends until it hangs up; false when it neither sends nor hangs up in time.
    bool ReadUntilClosed(int fd, bool stopAfterFirst) {
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, kPeerPatienceMs) <= 0)
                return false;
            std::array<std::uint8_t, 256> chunk;
            const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (got <= 0)
                return true;
            Record(chunk.data(), got);
            if (stopAfterFirst)
                return true;
        }
    }

    void Run() {
        for (;;) {
            Bytes reply;
            bool sendAtOnce = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || m_phase == Phase::Waiting; });
                if (m_stopping)
                    return;
                reply = m_reply;
                sendAtOnce = m_sendAtOnce;
            }
            std::array<pollfd, 2> entries = {{{m_listeners[0], POLLIN, 0}, {m_listeners[1], POLLIN, 0}}};
            if (::poll(entries.data(), entries.size(), kPeerPatienceMs) <= 0)
                Fail("the link never connected");
            const int listener = entries[0].revents != 0 ? m_listeners[0] : m_listeners[1];
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            Require(fd != -1, "accept failed");
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (!sendAtOnce && !ReadUntilClosed(fd, true))
                Fail("the link never sent its request");
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break; // the link hung up before taking it all
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            SetPhase(Phase::Sent);
            if (!ReadUntilClosed(fd, false))
                Fail("the link never hung up");
            // A reset instead of a close handshake: thousands of connections a second leave no TIME_WAIT.
            const linger abort{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(fd);
            SetPhase(Phase::Done);
        }
    }

    RobotAddress m_address{};
    std::array<int, 2> m_listeners = {-1, -1};
    bool m_listening = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Phase m_phase = Phase::Idle;
    Bytes m_reply;
    bool m_sendAtOnce = false;
    std::vector<std::uint8_t> m_request;
    bool m_stopping = false;
    std::thread m_thread;
};

CScriptedRobot& Robot() {
    static CScriptedRobot robot;
    return robot;
}

// --- a reference reading of each reply ---------------------------------------------------------------------

std::int32_t LittleEndian32(Bytes bytes) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

bool HelloFits(Bytes reply, bool checkVersion) {
    if (reply.size() < kHelloReplyLength ||
        !std::equal(kHelloMagic.begin(), kHelloMagic.end(), reply.begin()))
        return false;
    return !checkVersion || (reply[kMajorVersionOffset] == kRequiredMajorVersion &&
                             reply[kMinorVersionOffset] >= kSmallestMinorVersion);
}

// What Request gives for a reply that the robot sent whole and then closed: a second request (the retry
// after an empty reply) finds the connection closed.
int FramedLength(Bytes reply, int minimum, int maximum) {
    if (reply.size() < kReplyLengthSize)
        return -1;
    const std::int32_t length = LittleEndian32(reply);
    if (length == 0)
        return 0;
    if (length < minimum || length > maximum ||
        reply.size() - kReplyLengthSize < static_cast<std::size_t>(length))
        return -1;
    return length;
}

// One answer text as read with a 128-byte limit: up to its NUL, or its first 127 characters, whose rest
// (and NUL) then stay for the next text.
std::optional<std::string_view> NextText(Bytes& reply) {
    constexpr std::size_t kMostCharacters = kAnswerTextLimit - 1;
    const auto* characters = reinterpret_cast<const char*>(reply.data());
    for (std::size_t length = 0; length < kMostCharacters; ++length) {
        if (length == reply.size())
            return std::nullopt; // the robot closed before the text was complete
        if (reply[length] == 0) {
            reply = reply.subspan(length + 1);
            return std::string_view(characters, length);
        }
    }
    reply = reply.subspan(kMostCharacters);
    return std::string_view(characters, kMostCharacters);
}

int QueryResult(Bytes reply, std::string_view query) {
    const std::optional<std::string_view> echo = NextText(reply);
    if (!echo || echo->substr(0, query.size()) != query)
        return -1;
    const std::optional<std::string_view> value = NextText(reply);
    if (!value)
        return -1;
    std::string_view text = *value;
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint16_t low = 0; // the low 16 bits of the number, however long it is
    for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1))
        low = static_cast<std::uint16_t>(low * 10 + (text.front() - '0'));
    if (negative)
        low = static_cast<std::uint16_t>(0 - low);
    return static_cast<std::int16_t>(low);
}

// --- the operations ----------------------------------------------------------------------------------------

// Runs one operation against the robot's reply: connects (unless the operation does), times it, hangs up,
// and checks the request the robot received.
template <class Operation>
void Exchange(CLinkSocket& link, Bytes reply, std::uint16_t port, std::vector<std::uint8_t> request,
              Clock::duration bound, Operation operation) {
    CScriptedRobot& robot = Robot();
    robot.Serve(reply, false);
    if (port != 0)
        Require(link.Connect(robot.Address(), port), "connect failed");
    const auto start = Clock::now();
    operation();
    Require(Clock::now() - start <= bound, "an operation outlasted its bound");
    link.Close();
    const std::vector<std::uint8_t> received = robot.WaitDone();
    Require(received.size() >= request.size() && std::equal(request.begin(), request.end(), received.begin()),
            "the link sent the wrong request");
}

void DrainAfterReply(CLinkSocket& link, Bytes reply, std::uint16_t port) {
    CScriptedRobot& robot = Robot();
    robot.Serve(reply, true);
    Require(link.Connect(robot.Address(), port), "connect failed");
    robot.WaitSent();
    const auto start = Clock::now();
    link.Drain();
    Require(Clock::now() - start <= kReadBound, "Drain outlasted the read bound");
    link.Close();
    robot.WaitDone();
}

// A heap buffer of exactly the size the caller passes, so that AddressSanitizer reports a byte past it.
std::vector<std::uint8_t> Exact(int size) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0xA5);
}

bool PayloadIs(const std::vector<std::uint8_t>& buffer, Bytes reply, std::size_t length) {
    return std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length),
                      reply.begin() + kReplyLengthSize);
}

const std::vector<std::uint8_t> kHandshake = {kHandshakeByte};

void Hello(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, 0, kHandshake, kReadBound, [&] {
        const bool accepted = link.Hello(Robot().Address());
        Require(accepted == HelloFits(reply, true), "Hello judged the reply wrongly");
        Require(link.IsOpen() == accepted, "Hello left the link open after refusing the reply");
    });
}

void Ping(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, kTelemetryPort, kHandshake, kReadBound, [&] {
        std::array<std::uint8_t, kHelloReplyLength> got{};
        const bool accepted = link.Ping(got);
        Require(accepted == HelloFits(reply, false), "Ping judged the reply wrongly");
        Require(!accepted || std::equal(got.begin(), got.end(), reply.begin()),
                "Ping handed over other bytes than the robot's");
    });
}

void CameraFrame(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, kTelemetryPort, {kCameraFrameRequest}, kReadBound + kRetryBound, [&] {
        std::vector<std::uint8_t> frame = Exact(kCameraFrameSize);
        const bool got =
            link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(frame.data(), frame.size()));
        const bool whole = FramedLength(reply, kCameraFrameSize, kCameraFrameSize) == kCameraFrameSize;
        Require(got == (whole && LittleEndian32(reply.subspan(kReplyLengthSize)) ==
                                     static_cast<std::int32_t>(kCameraFrameMagic)),
                "GetCameraFrame judged the reply wrongly");
        Require(!got || PayloadIs(frame, reply, kCameraFrameSize), "a camera frame differs from the reply");
    });
}

void ColorMap(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, kTelemetryPort, {kColorMapRequest}, kReadBound + kRetryBound, [&] {
        std::vector<std::uint8_t> map = Exact(kColorMapSize);
        const bool got = link.GetColorMap(std::span<std::uint8_t, kColorMapSize>(map.data(), map.size()));
        Require(got == (FramedLength(reply, kColorMapSize, kColorMapSize) == kColorMapSize),
                "GetColorMap judged the reply wrongly");
        if (!got)
            return;
        const auto payload = reply.begin() + kReplyLengthSize;
        std::vector<std::uint8_t> expected(payload, payload + kColorMapSize);
        std::fill_n(expected.begin() + kClearedMapOffset, kClearedMapCount, 0);
        Require(map == expected, "a colour map differs from the reply");
    });
}

void TelemetryBlock(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, kTelemetryPort, {kTelemetryBlockRequest, kTelemetryArray}, kReadBound + kRetryBound,
             [&] {
                 std::vector<std::uint8_t> block = Exact(kTelemetryBlockSize);
                 const bool got = link.ReadTelemetryBlock(kTelemetryArray, block.data(), kTelemetryBlockSize);
                 Require(got == (reply.size() >= kReplyLengthSize + kTelemetryBlockSize &&
                                 LittleEndian32(reply) == kTelemetryBlockSize),
                         "ReadTelemetryBlock judged the reply wrongly");
                 Require(!got || PayloadIs(block, reply, kTelemetryBlockSize),
                         "a telemetry block differs from the reply");
             });
}

void Audio(CLinkSocket& link, Bytes reply) {
    Exchange(link, reply, kTelemetryPort, {kAudioRequest}, kReadBound, [&] {
        std::vector<std::uint8_t> audio = Exact(kAudioMost);
        const int length = link.Request(kAudioRequest, audio.data(), kAudioFrame, kAudioMost);
        Require(length == -1 || length == 0 || (length >= kAudioFrame && length <= kAudioMost),
                "Request accepted a length outside its caller's bounds");
        Require(length == FramedLength(reply, kAudioFrame, kAudioMost), "Request judged the reply wrongly");
        Require(length <= 0 || PayloadIs(audio, reply, static_cast<std::size_t>(length)),
                "an audio payload differs from the reply");
    });
}

void TelemetryDrain(CLinkSocket& link, Bytes reply) {
    DrainAfterReply(link, reply, kTelemetryPort);
}

void Query(CLinkSocket& link, Bytes reply) {
    const std::string query = std::string(kQueryPrefix) + std::string(kQueriedName);
    std::vector<std::uint8_t> queryText(query.begin(), query.end());
    queryText.push_back(0);
    // Two answer texts, each with a read bound of its own.
    Exchange(link, reply, kCommandPort, queryText, 2 * kReadBound, [&] {
        const int value = link.QueryVariable(std::string(kQueriedName).c_str());
        Require(value == QueryResult(reply, query), "QueryVariable judged the answer wrongly");
    });
}

void CommandDrain(CLinkSocket& link, Bytes reply) {
    DrainAfterReply(link, reply, kCommandPort);
}

// The operations in the order the input's replies come: the first reply goes to the first row, and so on
// (make_link_seeds.py writes its seeds in this order).
constexpr void (*kOperations[])(CLinkSocket&, Bytes) = {
    Hello, Ping, CameraFrame, ColorMap, TelemetryBlock, Audio, TelemetryDrain, Query, CommandDrain,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CLinkSocket link;
    std::size_t at = 0;
    for (auto operation : kOperations) {
        const std::size_t end = std::min(input.find(kNextReply, at), input.size());
        operation(link, Bytes(data + at, end - at));
        at = std::min(end + kNextReply.size(), input.size());
    }
    return 0;
}
