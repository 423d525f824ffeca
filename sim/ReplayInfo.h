// SPDX-License-Identifier: MIT
// What a session file holds, read once from end to end without keeping its messages: channels and their
// message counts, metadata, the earliest and latest log times, and how many replies each kind of request
// has. Refuses a file past its budgets: a reply larger than any robot sends, too many kinds of request.
#pragma once

#include "session/McapReader.h"
#include "session/SessionTopics.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// A reply's kind: 'T' and the telemetry request's bytes, or 'Q' and the query's text with its zero.
using ReplyKind = std::string;

// The largest reply a robot sends is a camera frame of about 32 KB.
inline constexpr std::size_t kMostReplyBytes = 1u << 20;
inline constexpr std::size_t kMostReplyKinds = 4096;

// The replay's robot: a team's session holds each robot's topics under "/robot1"...; 0 for a lone robot's.
struct ReplayRobot {
    int number = 0;
    // The topic as a lone robot's session names it, when it belongs to this robot.
    std::optional<std::string_view> Topic(std::string_view topic) const;
};
// The kind of a raw reply message on channel (a topic as Topic gave it); none for other messages.
std::optional<ReplyKind> KindOf(std::string_view topic, const McapChannelInfo& channel,
                                const session::RawReply& raw);
// Control characters as \xNN, so that a file's texts cannot drive the terminal.
std::string Printable(std::string_view text);

class CReplayInfo final : public CMcapVisitor {
  public:
    // False with why when the file cannot be replayed: unreadable, no channels, past a budget.
    bool Read(const std::string& path, ReplayRobot robot, std::string& why);
    // What --info prints: duration, channels and their message counts, metadata.
    std::string Text() const;

    std::uint64_t Earliest() const { return m_earliest.value_or(0); }
    std::uint64_t Duration() const { return m_earliest ? m_latest - *m_earliest : 0; }
    const std::map<ReplyKind, std::uint64_t>& Kinds() const { return m_kinds; }

    void OnChannel(const McapChannelInfo& channel) override;
    void OnMessage(const McapMessageView& message) override;
    void OnMetadata(std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& pairs) override;

  private:
    std::string m_path, m_ending, m_budget;
    ReplayRobot m_robot;
    bool m_team = false; // topics under a robot's prefix seen
    std::map<std::uint16_t, McapChannelInfo> m_channels;
    std::map<std::string, std::uint64_t> m_counts; // by topic
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> m_metadata;
    std::map<ReplyKind, std::uint64_t> m_kinds;
    std::optional<std::uint64_t> m_earliest;
    std::uint64_t m_latest = 0;
};

} // namespace sim
