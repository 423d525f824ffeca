// SPDX-License-Identifier: MIT
// A session file's replies read on from where the replay is, one record at a time, into a queue per kind of
// request. What the queues hold is bounded: past the budget the oldest reply is let go.
#pragma once

#include "sim/ReplayFile.h"
#include "sim/ReplayInfo.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace sim {

struct ReplayReply {
    std::uint64_t time = 0;          // nanoseconds since the session's earliest message
    std::vector<std::uint8_t> bytes; // as they came off the socket
    bool hungUp = false;             // the robot closed the connection after them
};

// Under 100 MB for the whole replay with the reader's own budgets.
inline constexpr std::size_t kMostHeldReplyBytes = 24u << 20;

class CReplayStream final : public CMcapVisitor {
  public:
    // From the file's start; kinds as the first reading counted them, times from earliest.
    bool Open(const std::string& path, ReplayRobot robot, const std::map<ReplyKind, std::uint64_t>& kinds,
              std::uint64_t earliest, std::string& why);
    // Reads the next record; false at the file's end.
    bool ReadMore();
    // The replies of kind read and not yet let go, oldest first.
    std::deque<ReplayReply>& Queue(const ReplyKind& kind) { return m_queues[kind]; }
    // Whether the file still holds replies of kind past what was read.
    bool Unread(const ReplyKind& kind) const;
    // The latest log time read so far.
    std::uint64_t ReadUpTo() const { return m_readUpTo; }
    // Lets go of the oldest replies of every queue while drop says so of them.
    void DropWhile(const std::function<bool(const ReplyKind&, const std::deque<ReplayReply>&)>& drop);
    // For a reply taken out of a queue or put back.
    void Held(std::ptrdiff_t bytes) {
        m_held = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_held) + bytes);
    }

    void OnChannel(const McapChannelInfo& channel) override { m_channels[channel.id] = channel; }
    void OnMessage(const McapMessageView& message) override;
    void OnMetadata(std::string_view, const std::vector<std::pair<std::string, std::string>>&) override {}

  private:
    void LetGoOfTheOldest();

    CReplayFile m_file;
    std::unique_ptr<CMcapReader> m_reader;
    ReplayRobot m_robot;
    std::map<std::uint16_t, McapChannelInfo> m_channels;
    std::map<ReplyKind, std::uint64_t> m_unread;
    std::map<ReplyKind, std::deque<ReplayReply>> m_queues;
    std::uint64_t m_earliest = 0, m_readUpTo = 0;
    std::size_t m_held = 0;
};

} // namespace sim
