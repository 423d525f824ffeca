// SPDX-License-Identifier: MIT
// A recorded session served again, streamed from its file. At speed 1 and below every request the session
// saw is answered with the recorded replies to the same request, in order and not before their recorded
// moment (scaled by the speed), byte for byte. Above speed 1 the replay's clock runs that many times as fast
// and each request gets the latest reply of its kind recorded at or before the clock. A reply that was cut
// short is cut short again, and one the robot ended by hanging up ends the connection again.
#pragma once

#include "sim/ReplayInfo.h"
#include "sim/ReplayStream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace sim {

class CReplay {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Wait = std::function<void(std::chrono::steady_clock::duration)>;

    // Reads the session file through once; false with why when it cannot be replayed. A file cut short (a
    // crash) replays what it holds.
    bool Load(const std::string& path, std::string& why, ReplayRobot robot = {});
    // What --info prints: duration, channels and their message counts, metadata.
    std::string Info() const { return m_info.Text(); }
    void SetPace(double speed, bool loop);
    // For tests: the clock the replay reads and how it waits (the steady clock and a sleep otherwise).
    void SetClock(Clock clock, Wait wait);

    // The recorded reply to a telemetry request (its bytes) or to a variable query (its text with the
    // zero); nullptr when the session never saw that request. Waits, never past a read deadline, until the
    // reply's recorded moment.
    const ReplayReply* Telemetry(const std::string& request);
    const ReplayReply* Query(const std::string& query);

  private:
    const ReplayReply* Serve(const ReplyKind& kind);
    const ReplayReply* InOrder(const ReplyKind& kind, bool again);
    const ReplayReply* Latest(const ReplyKind& kind);
    // Reads on until kind has a reply waiting or the file holds no more of it.
    void ReadFor(const ReplyKind& kind);
    void LetGo();
    bool Restart();
    std::uint64_t Now() const; // the replay clock: session nanoseconds since its start
    void WaitFor(std::uint64_t time);

    CReplayInfo m_info;
    CReplayStream m_stream;
    std::string m_path;
    ReplayRobot m_robot;
    std::set<ReplyKind> m_asked, m_standing; // standing: the kind's last reply, served again from now on
    ReplayReply m_served;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    double m_speed = 1.0;
    bool m_loop = false;
    Clock m_clock = [] {
        return std::chrono::steady_clock::now();
    };
    Wait m_wait;
};

// Parses --replay-speed's value: a number above 0 and at most 1000.
std::optional<double> ParseReplaySpeed(const std::string& text);

} // namespace sim
