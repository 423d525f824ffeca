// SPDX-License-Identifier: MIT
#include "sim/ReplayInfo.h"

#include "sim/ReplayFile.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// "/robotN/..." with N a digit: the robot's number, or 0 for any other topic.
int TeamRobotOf(std::string_view topic) {
    const std::string_view prefix = session::kTeamRobotPrefix;
    if (topic.substr(0, prefix.size()) != prefix || topic.size() < prefix.size() + 2)
        return 0;
    // The size check above leaves room for the digit and the slash after it. "/robot3/x" gives 3,
    // while "/robot12/x" gives 0 because a 2 stands where the slash has to be.
    const char digit = topic[prefix.size()];
    return digit >= '1' && digit <= '9' && topic[prefix.size() + 1] == '/' ? digit - '0' : 0;
}

} // namespace

// Number 0 takes only topics outside every robot's prefix and returns them unchanged; any other
// number takes only that robot's topics and cuts the prefix off. The result is a view into the
// caller's topic and must not outlive it.
std::optional<std::string_view> ReplayRobot::Topic(std::string_view topic) const {
    if (TeamRobotOf(topic) != number)
        return std::nullopt;
    return number == 0 ? topic : topic.substr(session::RobotPrefix(number - 1, 2).size());
}

std::optional<ReplyKind> KindOf(std::string_view topic, const McapChannelInfo& channel,
                                const session::RawReply& raw) {
    if (channel.messageEncoding != session::kRawEncoding)
        return std::nullopt;
    // The leading letter keeps a query and a telemetry request with equal bytes apart. It has to
    // match the letters that CReplay::Telemetry and CReplay::Query put in front, or no request
    // would find its replies.
    ReplyKind kind(1, topic == session::kAnswerTopic ? 'Q' : 'T');
    kind.append(raw.request.begin(), raw.request.end());
    return kind;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be escaped; the
        // cast lets UTF-8 letters through unchanged, while a newline becomes \x0A.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

void CReplayInfo::OnChannel(const McapChannelInfo& channel) {
    m_channels[channel.id] = channel;
    m_team |= TeamRobotOf(channel.topic) != 0;
    // Indexing alone enters the topic with a count of 0 and leaves an existing count as it is,
    // since two channels may share a topic.
    m_counts[channel.topic];
}

// Every message counts towards its topic and the time span, but only raw replies of the chosen
// robot are counted as kinds. Once a budget is broken the counting of kinds stops, so m_budget
// keeps the first reason for Read to report.
void CReplayInfo::OnMessage(const McapMessageView& message) {
    const McapChannelInfo& channel = m_channels[message.channel];
    ++m_counts[channel.topic];
    // The first message is compared with itself; starting from 0 instead would leave the earliest
    // time stuck at 0.
    m_earliest = std::min(m_earliest.value_or(message.logTime), message.logTime);
    m_latest = std::max(m_latest, message.logTime);
    const auto raw = session::SplitRaw(message.data);
    const auto topic = m_robot.Topic(channel.topic);
    const auto kind = raw && topic ? KindOf(*topic, channel, *raw) : std::nullopt;
    if (!kind || !m_budget.empty())
        return;
    // A reply of exactly kMostReplyBytes still passes. With kMostReplyKinds kinds known, further
    // replies of those kinds are still counted and only a new kind breaks the budget.
    if (raw->reply.size() > kMostReplyBytes)
        m_budget = "a reply of " + std::to_string(raw->reply.size()) + " bytes, past the budget of " +
                   std::to_string(kMostReplyBytes);
    else if (m_kinds.size() == kMostReplyKinds && m_kinds.count(*kind) == 0)
        m_budget = "more than " + std::to_string(kMostReplyKinds) + " kinds of request";
    else
        ++m_kinds[*kind];
}

void CReplayInfo::OnMetadata(std::string_view name,
                             const std::vector<std::pair<std::string, std::string>>& pairs) {
    m_metadata.emplace_back(std::string(name), pairs);
}

// Streams the file through the On... methods, then judges what they gathered. A cut or damaged
// file is accepted for the part that could be read, provided it holds a channel. Expects a fresh
// object, because the counts are added to and not cleared first.
bool CReplayInfo::Read(const std::string& path, ReplayRobot robot, std::string& why) {
    m_path = path;
    m_robot = robot;
    CReplayFile file;
    if (!file.Open(path, why))
        return false;
    const McapReadResult result = ReadMcap(file, *this);
    // Comes before the look at result.end: a failed read also stops the bytes early and could
    // otherwise pass for a file cut short.
    if (!file.Error().empty()) {
        why = "cannot read " + path + ": " + file.Error();
        return false;
    }
    if (result.end == McapEnd::OverBudget || !m_budget.empty()) {
        why = path + " is too large to replay: " + (m_budget.empty() ? result.error : m_budget);
        return false;
    }
    switch (result.end) {
    case McapEnd::Complete:
        m_ending = "complete";
        break;
    case McapEnd::Cut:
        m_ending = "cut short (read up to the cut)";
        break;
    default:
        m_ending = "damaged (read up to the damage): " + result.error;
        break;
    }
    if (m_channels.empty()) {
        why = path + " is not a session file" + (result.error.empty() ? "" : ": " + result.error);
        return false;
    }
    // With number 0, ReplayRobot::Topic turns down every prefixed topic, so the robots' replies
    // would be left out without a word.
    if (m_team && robot.number == 0) {
        why = path + " records a team of robots: choose one with --replay-robot N";
        return false;
    }
    // Only a chosen robot must have replies. With number 0 a file that has channels but no raw
    // replies still loads, and Text can describe it.
    if (robot.number != 0 && m_kinds.empty()) {
        why = path + " holds no replies of robot " + std::to_string(robot.number);
        return false;
    }
    return true;
}

std::string CReplayInfo::Text() const {
    std::string text = "File: " + Printable(m_path) + " (" + Printable(m_ending) + ")\n";
    char duration[64];
    // Log times are in nanoseconds: 90500000000 prints as 90.5 s.
    std::snprintf(duration, sizeof duration, "Duration: %.1f s\n", static_cast<double>(Duration()) / 1e9);
    text += duration;
    text += "Channels:\n";
    for (const auto& [id, channel] : m_channels) {
        // Counts are kept by topic, so channels that share a topic each show the total for it.
        const auto count = m_counts.find(channel.topic);
        char line[96];
        std::snprintf(line, sizeof line, " %8llu messages\n",
                      static_cast<unsigned long long>(count == m_counts.end() ? 0 : count->second));
        std::string topic = Printable(channel.topic), encoding = Printable(channel.messageEncoding);
        // Pads short names to line the columns up; the max keeps a name longer than 24 characters
        // from being cut.
        topic.resize(std::max<std::size_t>(topic.size(), 24), ' ');
        encoding.resize(std::max<std::size_t>(encoding.size(), 14), ' ');
        text += "  " + topic + " " + encoding + line;
    }
    text += "Metadata:\n";
    for (const auto& [name, pairs] : m_metadata) {
        text += "  " + Printable(name) + ":";
        for (const auto& [key, value] : pairs)
            text += " " + Printable(key) + "=" + Printable(value);
        text += "\n";
    }
    return text;
}

} // namespace sim
