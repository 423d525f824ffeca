// SPDX-License-Identifier: MIT
#include "sim/ReplayStream.h"

namespace sim {

// Parses a session file one record at a time and sorts the chosen robot's replies into a queue per
// kind. ReadMore steps the reader, which hands messages to OnMessage; m_unread starts at the first
// reading's counts and falls as replies arrive, so Unread tells whether reading on can still bring
// one. m_held follows the bytes in the queues, so whoever adds or removes a reply has to adjust
// it. Open drops the old reader before its file is replaced and then resets this state, which lets
// a looping replay start again.
bool CReplayStream::Open(const std::string& path, ReplayRobot robot,
                         const std::map<ReplyKind, std::uint64_t>& kinds, std::uint64_t earliest,
                         std::string& why) {
    m_robot = robot;
    m_reader.reset();
    if (!m_file.Open(path, why))
        return false;
    m_reader = std::make_unique<CMcapReader>(m_file, *this);
    m_channels.clear();
    m_unread = kinds;
    m_queues.clear();
    m_earliest = earliest;
    m_readUpTo = 0;
    m_held = 0;
    return true;
}

bool CReplayStream::ReadMore() {
    return m_reader && m_reader->Step();
}

bool CReplayStream::Unread(const ReplyKind& kind) const {
    const auto found = m_unread.find(kind);
    return found != m_unread.end() && found->second != 0;
}

void CReplayStream::OnMessage(const McapMessageView& message) {
    const auto channel = m_channels.find(message.channel);
    const auto raw = session::SplitRaw(message.data);
    if (channel == m_channels.end() || !raw)
        return;
    const auto topic = m_robot.Topic(channel->second.topic);
    const std::optional<ReplyKind> kind = topic ? KindOf(*topic, channel->second, *raw) : std::nullopt;
    // A kind the first reading did not count (the file changed since) is not served.
    const auto unread = kind ? m_unread.find(*kind) : m_unread.end();
    if (unread == m_unread.end() || unread->second == 0 || raw->reply.size() > kMostReplyBytes)
        return;
    // Counted as read even if the budget lets the reply go below; otherwise Unread would promise a
    // reply that never comes.
    --unread->second;
    ReplayReply reply;
    // With an earliest time of 2000, a log time of 5000 becomes 3000. An earlier one becomes 0, as
    // the unsigned difference would wrap round to a huge time.
    reply.time = message.logTime >= m_earliest ? message.logTime - m_earliest : 0;
    reply.bytes.assign(raw->reply.begin(), raw->reply.end());
    reply.hungUp = raw->end == session::kRawHungUp;
    m_readUpTo = std::max(m_readUpTo, reply.time);
    m_held += reply.bytes.size();
    m_queues[*kind].push_back(std::move(reply));
    while (m_held > kMostHeldReplyBytes)
        LetGoOfTheOldest();
}

// Compares only the fronts, as each queue is in reading order. The oldest goes whatever its kind,
// so many large replies of one kind can push out a waiting reply of another.
void CReplayStream::LetGoOfTheOldest() {
    std::deque<ReplayReply>* oldest = nullptr;
    for (auto& [kind, queue] : m_queues)
        if (!queue.empty() && (oldest == nullptr || queue.front().time < oldest->front().time))
            oldest = &queue;
    // Nothing is left to let go of; setting the total to 0 also ends the loop in OnMessage.
    if (oldest == nullptr) {
        m_held = 0;
        return;
    }
    m_held -= oldest->front().bytes.size();
    oldest->pop_front();
}

void CReplayStream::DropWhile(
    const std::function<bool(const ReplyKind&, const std::deque<ReplayReply>&)>& drop) {
    // drop is asked again after each removal and sees the whole queue, so it can judge the front
    // by the reply behind it, as CReplay::LetGo does.
    for (auto& [kind, queue] : m_queues)
        while (!queue.empty() && drop(kind, queue)) {
            m_held -= queue.front().bytes.size();
            queue.pop_front();
        }
}

} // namespace sim
