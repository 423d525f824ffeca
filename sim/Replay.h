// SPDX-License-Identifier: MIT
// A recorded session served again: every request the session saw is answered with the recorded reply to the
// same request, in order and not before its recorded moment (scaled by the speed); a reply that was cut
// short is cut short again, and one the robot ended by hanging up ends the connection again.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct ReplayReply {
    std::uint64_t time = 0;          // nanoseconds since the session's first message
    std::vector<std::uint8_t> bytes; // as they came off the socket
    bool hungUp = false;             // the robot closed the connection after them
};

class CReplay {
  public:
    // Reads the session file; false with why when it holds nothing to replay. A file cut short (a crash)
    // replays what it holds.
    bool Load(const std::string& path, std::string& why);
    // What --info prints: duration, channels and their message counts, metadata.
    std::string Info() const;
    void SetPace(double speed, bool loop);

    // The recorded reply to a telemetry request (its bytes) or to a variable query (its text with the
    // zero); nullptr when the session never saw that request. Waits, never past a read deadline, until the
    // reply's recorded moment.
    const ReplayReply* Telemetry(const std::string& request);
    const ReplayReply* Query(const std::string& query);

  private:
    const ReplayReply* Next(const std::string& key);
    void WaitFor(std::uint64_t time);

    std::map<std::string, std::vector<ReplayReply>> m_replies; // by kind ('T' or 'Q') and request
    std::map<std::string, std::size_t> m_next;
    std::optional<std::chrono::steady_clock::time_point> m_start;
    double m_speed = 1.0;
    bool m_loop = false;

    // For Info.
    std::string m_path;
    std::string m_ending;
    std::uint64_t m_duration = 0;
    std::vector<std::pair<std::string, std::string>> m_channels; // topic, encoding
    std::map<std::string, std::uint64_t> m_counts;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> m_metadata;
};

// Parses --replay-speed's value: a number above 0 and at most 1000.
std::optional<double> ParseReplaySpeed(const std::string& text);

} // namespace sim
