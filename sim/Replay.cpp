// SPDX-License-Identifier: MIT
#include "sim/Replay.h"

#include "session/McapReader.h"
#include "session/SessionTopics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace sim {
namespace {

// Below the client's read deadline of 1.5 s: a paced reply never makes it give up.
constexpr auto kMostWait = std::chrono::milliseconds(1000);
constexpr double kMostSpeed = 1000.0;
// A session file is read into memory whole.
constexpr std::uintmax_t kMostFileBytes = std::uintmax_t{4} << 30;
constexpr std::uint8_t kHungUp = 1;

struct Loader : CMcapVisitor {
    std::map<std::uint16_t, McapChannelInfo> channels;
    std::map<std::string, std::vector<ReplayReply>>& replies;
    std::map<std::string, std::uint64_t>& counts;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& metadata;
    std::optional<std::uint64_t> first;
    std::uint64_t last = 0;

    Loader(std::map<std::string, std::vector<ReplayReply>>& r, std::map<std::string, std::uint64_t>& c,
           std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& m)
        : replies(r), counts(c), metadata(m) {}

    void OnChannel(const McapChannelInfo& channel) override {
        channels[channel.id] = channel;
        counts[channel.topic];
    }
    void OnMessage(const McapMessageView& message) override {
        const McapChannelInfo& channel = channels[message.channel];
        ++counts[channel.topic];
        if (!first)
            first = message.logTime;
        last = std::max(last, message.logTime);
        const auto raw = session::SplitRaw(message.data);
        if (channel.messageEncoding != session::kRawEncoding || !raw)
            return;
        const char kind = channel.topic == session::kAnswerTopic ? 'Q' : 'T';
        std::string key(1, kind);
        key.append(raw->request.begin(), raw->request.end());
        ReplayReply entry;
        entry.time = message.logTime >= *first ? message.logTime - *first : 0;
        entry.bytes.assign(raw->reply.begin(), raw->reply.end());
        entry.hungUp = raw->end == kHungUp;
        replies[key].push_back(std::move(entry));
    }
    void OnMetadata(std::string_view name,
                    const std::vector<std::pair<std::string, std::string>>& pairs) override {
        metadata.emplace_back(std::string(name), pairs);
    }
};

} // namespace

std::optional<double> ParseReplaySpeed(const std::string& text) {
    char* end = nullptr;
    const double speed = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(speed > 0.0) || speed > kMostSpeed)
        return std::nullopt;
    return speed;
}

bool CReplay::Load(const std::string& path, std::string& why) {
    m_path = path;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        why = "cannot read " + path + ": " + error.message();
        return false;
    }
    if (size > kMostFileBytes) {
        why = path + " is too large to replay";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        why = "cannot read " + path;
        return false;
    }
    Loader loader(m_replies, m_counts, m_metadata);
    const McapReadResult result = ReadMcap(bytes, loader);
    for (const auto& [id, channel] : loader.channels)
        m_channels.emplace_back(channel.topic, channel.messageEncoding);
    m_duration = loader.first ? loader.last - *loader.first : 0;
    switch (result.end) {
    case McapEnd::Complete:
        m_ending = "complete";
        break;
    case McapEnd::Cut:
        m_ending = "cut short (read up to the cut)";
        break;
    case McapEnd::Corrupt:
        m_ending = "damaged (read up to the damage): " + result.error;
        break;
    }
    if (loader.channels.empty()) {
        why = path + " is not a session file" + (result.error.empty() ? "" : ": " + result.error);
        return false;
    }
    return true;
}

std::string CReplay::Info() const {
    std::string text = "File: " + m_path + " (" + m_ending + ")\n";
    char duration[64];
    std::snprintf(duration, sizeof duration, "Duration: %.1f s\n", static_cast<double>(m_duration) / 1e9);
    text += duration;
    text += "Channels:\n";
    for (const auto& [topic, encoding] : m_channels) {
        const auto count = m_counts.find(topic);
        char line[256];
        std::snprintf(line, sizeof line, "  %-24s %-14s %8llu messages\n", topic.c_str(), encoding.c_str(),
                      static_cast<unsigned long long>(count == m_counts.end() ? 0 : count->second));
        text += line;
    }
    text += "Metadata:\n";
    for (const auto& [name, pairs] : m_metadata) {
        text += "  " + name + ":";
        for (const auto& [key, value] : pairs)
            text += " " + key + "=" + value;
        text += "\n";
    }
    return text;
}

void CReplay::SetPace(double speed, bool loop) {
    m_speed = speed;
    m_loop = loop;
}

const ReplayReply* CReplay::Telemetry(const std::string& request) {
    return Next('T' + request);
}

const ReplayReply* CReplay::Query(const std::string& query) {
    return Next('Q' + query);
}

const ReplayReply* CReplay::Next(const std::string& key) {
    const auto found = m_replies.find(key);
    if (found == m_replies.end() || found->second.empty())
        return nullptr;
    if (!m_start)
        m_start = std::chrono::steady_clock::now();
    std::size_t& next = m_next[key];
    if (next >= found->second.size()) {
        if (!m_loop)
            return &found->second.back(); // the session is over: its last reply stands
        // Round again from the start, all requests together.
        m_next.clear();
        m_start = std::chrono::steady_clock::now();
    }
    const ReplayReply& reply = found->second[m_next[key]++];
    WaitFor(reply.time);
    return &reply;
}

void CReplay::WaitFor(std::uint64_t time) {
    const auto due =
        *m_start + std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(time) / m_speed));
    const auto now = std::chrono::steady_clock::now();
    if (due > now)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, kMostWait));
}

} // namespace sim
