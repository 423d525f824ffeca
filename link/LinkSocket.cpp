// SPDX-License-Identifier: MIT
// Connection primitives, handshakes and variable queries of the robot link.
#include "link/LinkSocket.h"

#include "platform/FixedText.h"
#include "platform/Socket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

namespace {

// Runs one robot connection: it connects, writes, reads up to a deadline, and builds the
// handshakes and variable queries on these. Writes go through WriteLocked under m_mutex, which
// queues in m_unsent what the socket does not take; later writes and waiting reads push the queue
// out. Once m_hungUp is set, reads and writes fail until the link is closed. After a read was
// given up on, CatchUp brings the telemetry stream back in step, while QueryVariable sorts out
// late answers by their echoes. Exchanges are also shown to the tap, and command texts to the log.
void CopyErrorText(char* errorText, const char* text) {
    if (errorText != nullptr)
        std::snprintf(errorText, kErrorTextSize, "%s", text);
}

bool HasMagic(const std::uint8_t* reply) {
    return std::equal(kHelloMagic.begin(), kHelloMagic.end(), reply);
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Decimal text to integer as the C library reads it, keeping the low 16 bits of the true value.
std::int16_t DecimalToInt16(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Unsigned arithmetic wraps without undefined behaviour and keeps the low bits right: "65537"
    // gives 1, and "-1" becomes 0xFFFFFFFF and then -1. Text without digits gives 0.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

} // namespace

CLinkSocket::~CLinkSocket() {
    Close();
}

void CLinkSocket::SetTap(CLinkTap* tap) {
    // SendTextLogged and TapAnswer call the tap under this lock, so neither is still using the old
    // one when this returns.
    const std::lock_guard lock(m_mutex);
    m_tap = tap;
}

bool CLinkSocket::Connect(const RobotAddress& address, std::uint16_t port, char* errorText) {
    // A link that is still open is closed first, so that its socket is not lost.
    Close();
    // Connecting may take up to kConnectBound, so it runs without the lock, which is taken only to
    // store the socket.
    sys::Result connected = sys::ConnectTcp(address, port, kConnectBound);
    if (connected.Failed()) {
        CopyErrorText(errorText, std::strcmp(connected.call, "socket") == 0
                                     ? "socket alloc failed"
                                     : "connect failed - AIBO not found");
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_socket = static_cast<int>(connected.value);
    return true;
}

void CLinkSocket::Close() {
    const std::lock_guard lock(m_mutex);
    // What belongs to one connection is reset even when no socket is open: a late query or unsent
    // bytes left over would be applied to the next connection. The log and the tap stay.
    m_step = Step::In;
    m_seeker.Reset();
    m_lateQueries.Clear();
    m_hungUp = false;
    m_goodReply = false;
    m_unsent.clear();
    if (m_socket == -1)
        return;
    sys::ShutdownAndClose(m_socket);
    m_socket = -1;
}

void CLinkSocket::NoteHangUp(const sys::Result& result) {
    // A receive of 0 bytes means that the peer has closed its side.
    if (result.value == 0 || result.PeerGone())
        m_hungUp = true;
}

bool CLinkSocket::CheckHangUp() {
    if (m_socket != -1 && !m_hungUp && sys::PeerHungUp(m_socket))
        m_hungUp = true;
    return m_hungUp;
}

bool CLinkSocket::PeerAddress(RobotAddress& address) const {
    return m_socket != -1 && sys::PeerAddress(m_socket, address);
}

// Throws away what earlier exchanges left behind, so that the next bytes read answer the next
// request. The usual end is a receive that finds nothing more.
void CLinkSocket::Drain() {
    if (m_socket == -1 || m_hungUp)
        return;
    // Whole chunks, and never longer than a read may wait: a robot that floods the link must not hold
    // the program here for good.
    const auto start = std::chrono::steady_clock::now();
    std::array<std::uint8_t, 4096> discarded;
    for (;;) {
        const sys::Result got = sys::Receive(m_socket, discarded.data(), discarded.size());
        if (got.value <= 0) {
            NoteHangUp(got);
            return;
        }
        if (std::chrono::steady_clock::now() - start > kReadDeadline)
            return;
    }
}

bool CLinkSocket::Send(const void* bytes, int count) {
    // A negative count would turn into a huge size in the cast below.
    if (count < 0)
        return false;
    const std::lock_guard lock(m_mutex);
    return WriteLocked(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(count));
}

void CLinkSocket::Flush() {
    const std::lock_guard lock(m_mutex);
    FlushLocked();
}

// The caller holds m_mutex. True means the link is still usable, not that the queue is empty: a
// full socket leaves the rest in m_unsent. False is a real failure.
bool CLinkSocket::FlushLocked() {
    while (!m_unsent.empty()) {
        const sys::Result sent = sys::Send(m_socket, m_unsent.data(), m_unsent.size());
        if (sent.Failed()) {
            NoteHangUp(sent);
            return sent.WouldBlock();
        }
        m_unsent.erase(m_unsent.begin(), m_unsent.begin() + sent.value);
    }
    return true;
}

bool CLinkSocket::WriteLocked(const std::uint8_t* bytes, std::size_t count) {
    // A send to a peer that has closed still succeeds once, and its bytes are lost: look first.
    if (m_socket == -1 || CheckHangUp() || !FlushLocked())
        return false;
    std::size_t done = 0;
    // New bytes go straight to the socket only when nothing older waits, or they would overtake
    // the queue and break the order of the stream.
    if (m_unsent.empty()) {
        const sys::Result sent = sys::Send(m_socket, bytes, count);
        if (sent.Failed() && !sent.WouldBlock()) {
            NoteHangUp(sent);
            return false;
        }
        done = sent.Failed() ? 0 : static_cast<std::size_t>(sent.value);
    }
    if (done == count)
        return true;
    if (m_unsent.size() + (count - done) > kMostUnsentBytes)
        return false;
    // With count 100 and 60 bytes taken by the socket, bytes 60 to 99 wait here, and the write
    // still counts as a success.
    m_unsent.insert(m_unsent.end(), bytes + done, bytes + count);
    return true;
}

bool CLinkSocket::ReadExact(void* buffer, int count) {
    return ReadExactBefore(buffer, count, std::chrono::steady_clock::now() + kReadDeadline);
}

bool CLinkSocket::ReadExactBefore(void* buffer, int count, std::chrono::steady_clock::time_point deadline) {
    // Counts the bytes that came even when the read fails, so that callers can show the tap a
    // partial reply.
    m_lastRead = 0;
    if (count <= 0)
        return true;
    if (m_socket == -1 || m_hungUp)
        return false;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        sys::Result got = sys::Receive(m_socket, bytes + done, static_cast<std::size_t>(count - done));
        if (got.value > 0) {
            done += static_cast<int>(got.value);
            m_lastRead = done;
            continue;
        }
        if (got.value == 0 || !got.WouldBlock()) {
            NoteHangUp(got);
            return false;
        }
        // Only a wait checks the deadline: a peer that keeps delivering is read to the end.
        const auto now = std::chrono::steady_clock::now();
        if (deadline <= now)
            return false;
        // The request being answered may still lie partly in m_unsent; waiting without pushing it
        // out could wait for a reply to something never sent.
        Flush();
        // Rounding up matters at the end: 0.4 ms left becomes a wait of 1 ms, where rounding down
        // to 0 would spin until the deadline. The lock is not held while waiting, so other threads
        // can send.
        const sys::Result waited =
            sys::WaitReadable(m_socket, std::chrono::ceil<std::chrono::milliseconds>(deadline - now), m_wake);
        if (waited.Failed() || waited.value == 2)
            return false;
    }
    return true;
}

bool CLinkSocket::ReadString(char* buffer, int limit) {
    // One deadline for the whole text: a robot that trickles it a byte at a time cannot renew it per byte.
    return ReadStringBefore(buffer, limit, std::chrono::steady_clock::now() + kReadDeadline);
}

bool CLinkSocket::ReadStringBefore(char* buffer, int limit, std::chrono::steady_clock::time_point deadline) {
    char* out = buffer;
    int taken = 0;
    // One byte at a time, so that nothing after the zero is taken from the next text. A limit of
    // 128 takes at most 127 bytes; a longer text returns true with its rest still unread.
    for (; limit > 1; --limit) {
        char c;
        if (!ReadExactBefore(&c, 1, deadline)) {
            *out = '\0';
            m_lastRead = taken;
            return false;
        }
        // Each one-byte read overwrites m_lastRead, so the total is kept here, the zero included:
        // "ab" counts 3.
        ++taken;
        if (c == '\0')
            break;
        *out++ = c;
    }
    *out = '\0';
    m_lastRead = taken;
    return true;
}

bool CLinkSocket::SendText(const char* text, std::string_view source) {
    std::uint64_t sequence = 0;
    return SendTextLogged(text, source, sequence);
}

bool CLinkSocket::SendTextLogged(const char* text, std::string_view source, std::uint64_t& sequence) {
    // The log and the tap see the texts in the order they went out.
    const std::lock_guard lock(m_mutex);
    // The terminating zero goes out with the text.
    const bool sent = WriteLocked(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1);
    // A failed send is recorded too. Without a log, sequence keeps the caller's value.
    if (m_log != nullptr)
        sequence = m_log->RecordText(text, sent, source);
    if (m_tap != nullptr)
        m_tap->TakeText(text, source, sent);
    return sent;
}

bool CLinkSocket::Hello(const RobotAddress& address, char* errorText) {
    if (!Connect(address, kTelemetryPort, errorText))
        return false;
    if (!HelloReplyIsRight()) {
        Close();
        return false;
    }
    return true;
}

bool CLinkSocket::HelloReplyIsRight() {
    Drain();
    std::array<std::uint8_t, kHelloReplyLength> reply{};
    if (!Send(&kHandshakeByte, 1))
        return false;
    const bool whole = ReadExact(reply.data(), kHelloReplyLength);
    // m_lastRead limits the tap's view to the bytes that came; the rest of reply is only its
    // initial zeros.
    TapReply({&kHandshakeByte, 1}, std::span(reply).first(static_cast<std::size_t>(m_lastRead)), {},
             whole ? ReplyEnd::Whole : EndOfRead());
    // The major version must match exactly, while the minor may be any from the smallest up.
    return whole && HasMagic(reply.data()) && reply[kMajorVersionOffset] == kRequiredMajorVersion &&
           reply[kMinorVersionOffset] >= kSmallestMinorVersion;
}

// The same exchange as HelloReplyIsRight, but only the magic is checked, and the reply stays with
// the caller, who reads the stick kind from it.
bool CLinkSocket::Ping(std::span<std::uint8_t, kHelloReplyLength> reply) {
    Drain();
    if (!Send(&kHandshakeByte, 1))
        return false;
    const bool whole = ReadExact(reply.data(), kHelloReplyLength);
    TapReply({&kHandshakeByte, 1}, reply.first(static_cast<std::size_t>(m_lastRead)), {},
             whole ? ReplyEnd::Whole : EndOfRead());
    return whole && HasMagic(reply.data());
}

// May be called again after running out of time: m_step remembers that the hello byte went out, so
// the next call goes on looking for its answer, with the seeker's partial match kept, instead of
// sending another.
bool CLinkSocket::CatchUp(std::chrono::steady_clock::time_point deadline) {
    if (m_step == Step::In)
        return true;
    if (m_step == Step::HelloDue) {
        Drain();
        if (!Send(&kHandshakeByte, 1))
            return false;
        m_seeker.Reset();
        m_step = Step::HelloSent;
    }
    std::array<std::uint8_t, 4096> passed;
    for (;;) {
        // Looked at on every pass, since the Flush below can itself discover a hang-up.
        if (m_socket == -1 || m_hungUp)
            return false;
        const sys::Result got = sys::Receive(m_socket, passed.data(), passed.size());
        if (got.value > 0) {
            m_seeker.Take(std::span(passed).first(static_cast<std::size_t>(got.value)));
            if (!m_seeker.Found())
                continue;
            // Nothing was asked after the hello byte, so whatever came with its answer is passed over too.
            m_step = Step::In;
            TapReply({&kHandshakeByte, 1}, m_seeker.Reply(), {}, ReplyEnd::Whole);
            return true;
        }
        if (got.value == 0 || !got.WouldBlock()) {
            NoteHangUp(got);
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (deadline <= now)
            return false;
        Flush();
        const sys::Result waited =
            sys::WaitReadable(m_socket, std::chrono::ceil<std::chrono::milliseconds>(deadline - now), m_wake);
        if (waited.Failed() || waited.value == 2)
            return false;
    }
}

// Returns the value's low 16 bits as a signed number, or -1 on failure; a variable that holds -1
// gives the same result.
int CLinkSocket::QueryVariable(const char* name) {
    Drain();
    std::array<char, kQueryTextSize> query;
    FormatText(query, "%s%s", kQueryPrefix, name);
    std::uint64_t sequence = 0;
    if (!SendTextLogged(query.data(), {}, sequence))
        return -1;
    // Another thread's text may have gone out between the drain and the query, and the robot may answer
    // it: such answers come before the echo and are passed over. Another query's echo is a wrong echo.
    // An echo of a query that earlier gave up on its answer is that query's late answer, passed over with
    // its value; for the same query, kept in case the robot never answered the earlier one after all.
    const auto deadline = std::chrono::steady_clock::now() + kReadDeadline;
    std::array<char, kAnswerTextLimit> echo;
    std::array<char, kAnswerTextLimit> value;
    int echoBytes = 0;
    bool valueCame = false;
    // Set when an echo of this query was taken for an earlier one's late answer. If X timed out
    // once and is asked again, echo X with 5 and then echo X with 7 returns 7; if only the first
    // pair comes before the deadline, 5 is returned.
    std::optional<int> passedValueBytes;
    for (;;) {
        if (!ReadStringBefore(echo.data(), kAnswerTextLimit, deadline)) {
            if (passedValueBytes) {
                // The failed read has overwritten echo and m_lastRead, so both are put back to
                // describe the kept answer, the echo's zero included, for TapAnswer below.
                FormatText(echo, "%s", query.data());
                echoBytes = static_cast<int>(std::strlen(query.data())) + 1;
                m_lastRead = *passedValueBytes;
                valueCame = true;
                break;
            }
            TapAnswer(query.data(), echo.data(), m_lastRead, nullptr, 0, EndOfRead());
            // Lets a later query recognise this echo if it still comes.
            m_lateQueries.Note(query.data());
            return QueryFailed(sequence, CommandOutcome::NoEcho);
        }
        echoBytes = m_lastRead;
        const bool ours = StartsWith(echo.data(), query.data());
        // The order of the tests matters, as TakeEchoOf forgets the entry it finds: once a late
        // answer has been passed over, the next matching echo is ours and uses up no further
        // entry.
        if (ours && (passedValueBytes || !m_lateQueries.TakeEchoOf(echo.data()))) {
            // The value gets a fresh deadline of its own, while a late answer's value below shares
            // the query's.
            valueCame = ReadString(value.data(), kAnswerTextLimit);
            break;
        }
        if (ours) {
            if (ReadStringBefore(value.data(), kAnswerTextLimit, deadline))
                passedValueBytes = m_lastRead;
            continue;
        }
        // A text without the query prefix, such as another command's answer or the value after a
        // late echo, falls through and the loop reads on.
        if (StartsWith(echo.data(), kQueryPrefix) && !m_lateQueries.TakeEchoOf(echo.data())) {
            TapAnswer(query.data(), echo.data(), echoBytes, nullptr, 0, ReplyEnd::Whole);
            return QueryFailed(sequence, CommandOutcome::WrongEcho);
        }
    }
    TapAnswer(query.data(), echo.data(), echoBytes, value.data(), m_lastRead,
              valueCame ? ReplyEnd::Whole : EndOfRead());
    if (!valueCame)
        return QueryFailed(sequence, CommandOutcome::NoValue);
    m_goodReply = true;
    if (m_log != nullptr)
        m_log->RecordAnswer(sequence, value.data());
    return DecimalToInt16(value.data());
}

void CLinkSocket::TapAnswer(const char* query, const char* echo, int echoBytes, const char* value,
                            int valueBytes, ReplyEnd end) {
    const std::lock_guard lock(m_mutex);
    if (m_tap == nullptr)
        return;
    // Each text's bytes, with its zero when it came, as ReadString took them.
    std::array<std::uint8_t, 2 * kAnswerTextLimit> answer;
    // Each text read takes fewer than kAnswerTextLimit bytes, so two of them fit. With no value
    // the pointer may be null, hence the test before the second copy.
    std::memcpy(answer.data(), echo, static_cast<std::size_t>(echoBytes));
    if (valueBytes > 0)
        std::memcpy(answer.data() + echoBytes, value, static_cast<std::size_t>(valueBytes));
    m_tap->TakeAnswer(query, std::span(answer).first(static_cast<std::size_t>(echoBytes + valueBytes)), end);
}

int CLinkSocket::QueryFailed(std::uint64_t sequence, CommandOutcome why) {
    if (m_log != nullptr)
        m_log->RecordFailure(sequence, why);
    return -1;
}

bool CLinkSocket::CheckVersion(const RobotAddress& address, char* errorText) {
    if (!Connect(address, kCommandPort, errorText))
        return false;
    // Holds the calling thread for the pause that must lie between connecting and the first query.
    std::this_thread::sleep_for(kVersionQueryPause);
    if (VersionIsRecent())
        return true;
    Close();
    return false;
}

bool CLinkSocket::VersionIsRecent() {
    Drain();
    return QueryVariable(kVersionVariable) >= kSmallestRobotVersion;
}

bool CLinkSocket::StartConnect(const RobotAddress& address, std::uint16_t port) {
    // Unlike Connect, this refuses a link that is already open instead of closing it.
    if (m_socket != -1)
        return false;
    const sys::Result started = sys::StartConnectTcp(address, port);
    if (started.Failed())
        return false;
    const std::lock_guard lock(m_mutex);
    // Stored while the connection may still be in progress; PollConnect tells how it went.
    m_socket = static_cast<int>(started.value);
    return true;
}

int CLinkSocket::PollConnect() {
    if (m_socket == -1)
        return -1;
    const sys::Result progress = sys::ConnectProgress(m_socket);
    // Closing sets the socket back to -1, so StartConnect can be tried again.
    if (progress.Failed())
        Close();
    return static_cast<int>(progress.value);
}

void CLinkSocket::TakeConnection(CLinkSocket& from) {
    // Comes before the lock because Close takes m_mutex itself. from must be another link, or its
    // connection would be dropped here.
    Close();
    // Takes both mutexes without a deadlock, even if another thread locks the same two in the
    // other order. Under them the socket is moved and from is left with -1, so that its destructor
    // does not close the connection handed over.
    const std::scoped_lock lock(m_mutex, from.m_mutex);
    // The trial's exchanges were the checks', each read whole.
    from.m_step = Step::In;
    // The checks' replies came on the trial: a good reply counts from here.
    m_socket = from.m_socket.exchange(-1);
    m_goodReply = false;
    from.m_goodReply = false;
    from.m_hungUp = false;
}
