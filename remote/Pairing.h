// SPDX-License-Identifier: MIT
// Pairing codes and the sessions they open. A code is single-use and short-lived; a session is a random
// cookie value standing for one phone. Secrets come from the given source so that tests can count them;
// the program gives the system's generator. No sockets, no clock of its own.
#pragma once

#include "platform/TickClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::chrono::minutes kPairingLife{2};
inline constexpr int kPairingCodeBytes = 16; // 128 bits
inline constexpr int kSessionBytes = 32;
inline constexpr int kMostSessions = 16;
inline constexpr std::string_view kSessionCookie = "velkaro_session";

using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

class CPairing {
  public:
    explicit CPairing(RandomSource random) : m_random(std::move(random)) {}

    // The code to show now: a new one once the last was used or has expired. Empty when no secret came.
    const std::string& Code(TickTime now);
    // When the code shown now stops working.
    TickTime CodeExpiry() const { return m_issued + kPairingLife; }
    // A session for a code that is the one shown, unused and unexpired; the code is spent either way on a
    // match. Sessions beyond kMostSessions push out the oldest.
    std::optional<std::string> Pair(std::string_view code, TickTime now);
    // The phone number a session stands for (1, 2, ...); none for an unknown one.
    std::optional<int> PhoneOf(std::string_view session) const;
    // Turning the remote off: every code and session is forgotten.
    void Forget();

  private:
    struct Session {
        std::string token;
        int phone = 0;
    };

    std::string NewSecret(int bytes);

    RandomSource m_random;
    std::string m_code;
    TickTime m_issued{};
    std::vector<Session> m_sessions;
    int m_lastPhone = 0;
};

// Same length and bytes, in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);
