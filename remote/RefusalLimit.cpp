// SPDX-License-Identifier: MIT
#include "remote/RefusalLimit.h"

#include <algorithm>

bool CRefusalLimit::Blocked(std::string_view address, TickTime now) const {
    for (const Peer& peer : m_peers)
        if (peer.address == address)
            return now < peer.blockedUntil;
    return false;
}

void CRefusalLimit::Refused(std::string_view address, TickTime now) {
    Peer& peer = PeerOf(address, now);
    peer.lastHeard = now;
    if (now < peer.blockedUntil)
        return;
    // The oldest of the last kMostRefusals refusals, when there are that many, still inside the window:
    // this one is one too many.
    const TickTime oldest = peer.refusals[static_cast<std::size_t>(peer.next)];
    if (peer.count == kMostRefusals && now - oldest < kRefusalWindow) {
        peer.blockedUntil = now + kRefusalWindow;
        peer.count = 0;
        peer.next = 0;
        return;
    }
    peer.refusals[static_cast<std::size_t>(peer.next)] = now;
    peer.next = (peer.next + 1) % kMostRefusals;
    peer.count = std::min(peer.count + 1, kMostRefusals);
}

CRefusalLimit::Peer& CRefusalLimit::PeerOf(std::string_view address, TickTime now) {
    const auto found =
        std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.address == address; });
    if (found != m_peers.end())
        return *found;
    if (m_peers.size() >= kRefusalAddresses) {
        const auto stalest =
            std::min_element(m_peers.begin(), m_peers.end(),
                             [](const Peer& a, const Peer& b) { return a.lastHeard < b.lastHeard; });
        m_peers.erase(stalest);
    }
    Peer& added = m_peers.emplace_back();
    added.address = std::string(address);
    added.lastHeard = now;
    return added;
}
