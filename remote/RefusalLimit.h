// SPDX-License-Identifier: MIT
// More than ten refused requests in a minute from one address: that address is answered 429 for a minute.
// Remembers a bounded number of addresses, forgetting the one heard from longest ago.
#pragma once

#include "platform/TickClock.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMostRefusals = 10;
inline constexpr std::chrono::minutes kRefusalWindow{1};
inline constexpr std::size_t kRefusalAddresses = 256;

class CRefusalLimit {
  public:
    bool Blocked(std::string_view address, TickTime now) const;
    // One refused request; the one past kMostRefusals within the window blocks the address.
    void Refused(std::string_view address, TickTime now);
    void Forget() { m_peers.clear(); }

  private:
    struct Peer {
        std::string address;
        std::array<TickTime, kMostRefusals> refusals{}; // a ring of the latest ones
        int count = 0;                                  // how many of them are set
        int next = 0;
        TickTime blockedUntil{};
        TickTime lastHeard{};
    };

    Peer& PeerOf(std::string_view address, TickTime now);

    std::vector<Peer> m_peers;
};
