// SPDX-License-Identifier: MIT
// Pairing secrets and the sessions they open. The pairing address carries one short secret after its '#',
// which browsers never send: the page derives from it the pairing code it sends and a signing key that never
// crosses the network. A secret is single-use and short-lived; a session is a random cookie value standing
// for one phone at the address that paired, with its key and the last message counter it accepted. Secrets
// come from the given source so that tests can count them. No sockets, no clock of its own.
#pragma once

#include "platform/TickClock.h"
#include "remote/Hmac.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::chrono::minutes kPairingLife{2};
// Base32 characters, five bits each: 130 bits, short enough to type.
inline constexpr int kPairingSecretChars = 26;
inline constexpr std::string_view kBase32 = "abcdefghijklmnopqrstuvwxyz234567";
// The pairing code is this many bytes of the secret's HMAC over kPairLabel, as hex.
inline constexpr int kPairingCodeBytes = 16;
inline constexpr std::string_view kPairLabel = "velkaro pair";
inline constexpr std::string_view kSignLabel = "velkaro sign";
inline constexpr int kSessionBytes = 32;
inline constexpr int kMostSessions = 16;
inline constexpr std::string_view kSessionCookie = "velkaro_session";
// A signed message: "<counter> <64 hex digits of the HMAC over '<counter> <text>'> <text>".
inline constexpr std::size_t kMostCounterDigits = 16;

using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// What the page derives from the secret, and the desktop too.
std::string PairingCode(std::string_view secret);
Sha256Digest SigningKey(std::string_view secret);
// The signed form of text under key with the given counter, as the page writes it.
std::string SignedMessage(const Sha256Digest& key, std::uint64_t counter, std::string_view text);

struct PairedPhone {
    int phone = 0;
    std::string address;
};

class CPairing {
  public:
    explicit CPairing(RandomSource random) : m_random(std::move(random)) {}

    // The secret to show now: a new one once the last was used or has expired. Empty when no secret came.
    const std::string& Secret(TickTime now);
    // When the secret shown now stops working.
    TickTime SecretExpiry() const { return m_issued + kPairingLife; }
    // A session for address when code is the one the shown, unused and unexpired secret gives; the secret is
    // spent on a match. Sessions beyond kMostSessions push out the oldest.
    std::optional<std::string> Pair(std::string_view code, std::string_view address, TickTime now);
    // The phone number a session stands for (1, 2, ...), from the address that paired it only.
    std::optional<int> PhoneOf(std::string_view session, std::string_view address) const;
    // The text of a message from phone that is signed with its key and counted past the last one taken;
    // none for an unsigned, wrongly signed or replayed one. The view points into signedText.
    std::optional<std::string_view> Open(int phone, std::string_view signedText);
    std::vector<PairedPhone> Phones() const;
    // The phone pairs again to come back.
    void Forget(int phone);
    // Turning the remote off: every secret and session is forgotten.
    void Forget();

  private:
    struct Session {
        std::string token;
        int phone = 0;
        std::string address;
        Sha256Digest key{};
        std::uint64_t counter = 0;
    };

    RandomSource m_random;
    std::string m_secret;
    TickTime m_issued{};
    std::vector<Session> m_sessions;
    int m_lastPhone = 0;
};

// Same length and bytes, in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);
