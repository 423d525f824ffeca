// SPDX-License-Identifier: MIT
// The file is read twice: once whole at loading (what it holds, its budgets), then on demand while serving,
// so that a replay holds only the replies between where it reads and where its clock is.
#include "sim/Replay.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace sim {
namespace {

// Below the client's read deadline of 1.5 s: a paced reply never makes it give up.
constexpr auto kMostWait = std::chrono::milliseconds(1000);
constexpr double kMostSpeed = 1000.0;
// A kind not asked for yet keeps its replies this long (real time) after the clock passed them: a client
// asks for each kind within its first ticks, and one it never asks for is not held.
constexpr auto kNotAskedGrace = std::chrono::seconds(5);

} // namespace

std::optional<double> ParseReplaySpeed(const std::string& text) {
    char* end = nullptr;
    const double speed = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(speed > 0.0) || speed > kMostSpeed)
        return std::nullopt;
    return speed;
}

bool CReplay::Load(const std::string& path, std::string& why, ReplayRobot robot) {
    m_path = path;
    m_robot = robot;
    return m_info.Read(path, robot, why) &&
           m_stream.Open(path, robot, m_info.Kinds(), m_info.Earliest(), why);
}

void CReplay::SetPace(double speed, bool loop) {
    m_speed = speed;
    m_loop = loop;
}

void CReplay::SetClock(Clock clock, Wait wait) {
    m_clock = std::move(clock);
    m_wait = std::move(wait);
}

const ReplayReply* CReplay::Telemetry(const std::string& request) {
    return Serve('T' + request);
}

const ReplayReply* CReplay::Query(const std::string& query) {
    return Serve('Q' + query);
}

std::uint64_t CReplay::Now() const {
    if (!m_start)
        return 0;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(m_clock() - *m_start);
    return static_cast<std::uint64_t>(static_cast<double>(std::max<std::int64_t>(elapsed.count(), 0)) *
                                      m_speed);
}

void CReplay::WaitFor(std::uint64_t time) {
    const auto due =
        *m_start + std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(time) / m_speed));
    const auto now = m_clock();
    if (due <= now)
        return;
    const auto wait = std::min<std::chrono::steady_clock::duration>(due - now, kMostWait);
    if (m_wait)
        m_wait(wait);
    else
        std::this_thread::sleep_for(wait);
}

const ReplayReply* CReplay::Serve(const ReplyKind& kind) {
    if (m_info.Kinds().count(kind) == 0)
        return nullptr;
    if (!m_start)
        m_start = m_clock();
    m_asked.insert(kind);
    return m_speed > 1.0 ? Latest(kind) : InOrder(kind, false);
}

void CReplay::ReadFor(const ReplyKind& kind) {
    while (m_stream.Queue(kind).empty() && m_stream.Unread(kind) && m_stream.ReadMore())
        LetGo();
}

// What will not be served: above speed 1 every reply of a kind older than the latest at the clock; at 1 and
// below the replies of a kind not asked for, once the clock is well past them.
void CReplay::LetGo() {
    const std::uint64_t now = Now();
    const auto grace = static_cast<std::uint64_t>(
        static_cast<double>(std::chrono::nanoseconds(kNotAskedGrace).count()) * m_speed);
    m_stream.DropWhile([&](const ReplyKind& kind, const std::deque<ReplayReply>& queue) {
        if (m_speed > 1.0)
            return queue.size() > 1 && queue[1].time <= now &&
                   (!queue.front().hungUp || m_asked.count(kind) == 0);
        return m_asked.count(kind) == 0 && queue.front().time + grace < now;
    });
}

bool CReplay::Restart() {
    std::string why;
    if (!m_stream.Open(m_path, m_robot, m_info.Kinds(), m_info.Earliest(), why))
        return false;
    m_standing.clear();
    m_start = m_clock();
    return true;
}

const ReplayReply* CReplay::InOrder(const ReplyKind& kind, bool again) {
    ReadFor(kind);
    std::deque<ReplayReply>& queue = m_stream.Queue(kind);
    if (queue.empty())
        return nullptr; // let go of under the budget
    if (m_standing.count(kind) != 0) {
        if (!m_loop || again || !Restart())
            return &queue.front();  // the session is over: its last reply stands
        return InOrder(kind, true); // round again from the start, all requests together
    }
    m_served = std::move(queue.front());
    queue.pop_front();
    m_stream.Held(-static_cast<std::ptrdiff_t>(m_served.bytes.size()));
    if (queue.empty() && !m_stream.Unread(kind)) {
        queue.push_back(m_served);
        m_stream.Held(static_cast<std::ptrdiff_t>(m_served.bytes.size()));
        m_standing.insert(kind);
    }
    WaitFor(m_served.time);
    LetGo();
    return &m_served;
}

const ReplayReply* CReplay::Latest(const ReplyKind& kind) {
    if (m_loop && Now() > m_info.Duration())
        Restart();
    const std::uint64_t now = Now();
    while (m_stream.ReadUpTo() <= now && m_stream.ReadMore())
        LetGo();
    ReadFor(kind); // the kind's first reply may still be ahead
    LetGo();
    std::deque<ReplayReply>& queue = m_stream.Queue(kind);
    if (queue.empty())
        return nullptr;
    // A hang-up the clock passed closes the connection once, with the latest reply.
    bool hungUp = false;
    while (queue.size() > 1 && queue[1].time <= now) {
        hungUp |= queue.front().hungUp;
        m_stream.Held(-static_cast<std::ptrdiff_t>(queue.front().bytes.size()));
        queue.pop_front();
    }
    m_served = queue.front();
    m_served.hungUp |= hungUp;
    queue.front().hungUp = false;
    WaitFor(m_served.time);
    return &m_served;
}

} // namespace sim
