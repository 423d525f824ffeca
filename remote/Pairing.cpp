// SPDX-License-Identifier: MIT
#include "remote/Pairing.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// The span views the digest, so it must be used while the digest lives. A smaller count takes the
// first bytes.
std::span<const std::uint8_t> Bytes(const Sha256Digest& digest, std::size_t count = 32) {
    return {digest.data(), count};
}

// The counter is signed together with the text, so neither can be changed without spoiling the
// tag.
std::string SignedPart(std::uint64_t counter, std::string_view text) {
    return std::to_string(counter) + ' ' + std::string(text);
}

} // namespace

std::string PairingCode(std::string_view secret) {
    // The temporary digest lives until HexText returns. 16 bytes become 32 hex digits.
    return HexText(Bytes(HmacSha256(secret, kPairLabel), kPairingCodeBytes));
}

Sha256Digest SigningKey(std::string_view secret) {
    // A label of its own keeps the key apart from the pairing code, which does cross the network.
    return HmacSha256(secret, kSignLabel);
}

std::string SignedMessage(const Sha256Digest& key, std::uint64_t counter, std::string_view text) {
    const std::string part = SignedPart(counter, text);
    const Sha256Digest tag =
        HmacSha256(key, {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
    // Counter 7 and text "up" are signed as "7 up" and written "7 <64 digits> up".
    return std::to_string(counter) + ' ' + HexText(tag) + ' ' + std::string(text);
}

const std::string& CPairing::Secret(TickTime now) {
    if (m_secret.empty() || now >= SecretExpiry()) {
        // Each byte gives one character from its low five bits. 256 is a multiple of 32, so every
        // character is equally likely: byte 225 gives 1, a 'b'.
        std::array<std::uint8_t, kPairingSecretChars> raw{};
        m_secret.clear();
        // If the source fails, the secret stays empty: Pair refuses, and the next call here tries
        // again.
        if (m_random(raw))
            for (const std::uint8_t byte : raw)
                m_secret += kBase32[byte & 31];
        m_issued = now;
    }
    return m_secret;
}

std::optional<std::string> CPairing::Pair(std::string_view code, std::string_view address, TickTime now) {
    // A wrong code leaves the secret standing, so the phone may try again until it expires.
    if (m_secret.empty() || now >= SecretExpiry() || !SameSecret(code, PairingCode(m_secret)))
        return std::nullopt;
    // The key must be derived before the secret is cleared. The secret is spent even if no token
    // can be drawn below.
    const Sha256Digest key = SigningKey(m_secret);
    m_secret.clear();
    std::array<std::uint8_t, kSessionBytes> raw{};
    if (!m_random(raw))
        return std::nullopt;
    std::string token = HexText(raw);
    // Sessions are appended in pairing order, so the first is the oldest.
    if (m_sessions.size() >= static_cast<std::size_t>(kMostSessions))
        m_sessions.erase(m_sessions.begin());
    // A number is not given again until Forget() restarts the count. With the counter at 0, the
    // first message must carry at least 1.
    m_sessions.push_back({token, ++m_lastPhone, std::string(address), key, 0});
    return token;
}

std::optional<int> CPairing::PhoneOf(std::string_view session, std::string_view address) const {
    for (const Session& known : m_sessions)
        if (SameSecret(session, known.token))
            return known.address == address ? std::optional<int>(known.phone) : std::nullopt;
    return std::nullopt;
}

std::optional<std::string_view> CPairing::Open(int phone, std::string_view signedText) {
    const auto session = std::find_if(m_sessions.begin(), m_sessions.end(),
                                      [&](const Session& s) { return s.phone == phone; });
    if (session == m_sessions.end())
        return std::nullopt;
    const std::size_t space = signedText.find(' ');
    // Sixteen digits stay far below the limit of 64 bits.
    if (space == std::string_view::npos || space == 0 || space > kMostCounterDigits)
        return std::nullopt;
    const std::string_view digits = signedText.substr(0, space);
    std::uint64_t counter = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), counter);
    // The whole field must be digits, so "12x" fails. After 5, a 5 or a 4 is refused but 9 is
    // taken: gaps are allowed.
    if (error != std::errc() || end != digits.data() + digits.size() || counter <= session->counter)
        return std::nullopt;
    constexpr std::size_t kTagDigits = 64;
    const std::string_view rest = signedText.substr(space + 1);
    if (rest.size() < kTagDigits + 1 || rest[kTagDigits] != ' ')
        return std::nullopt;
    const std::string_view text = rest.substr(kTagDigits + 1);
    // Rebuilding the message checks the tag and the spelling at once: "007" parses as 7 but is
    // rebuilt as "7", and is refused.
    if (!SameSecret(SignedMessage(session->key, counter, text), signedText))
        return std::nullopt;
    // The counter moves after the tag has matched; otherwise a badly signed message with a huge
    // counter would shut out the phone's own.
    session->counter = counter;
    return text;
}

std::vector<PairedPhone> CPairing::Phones() const {
    std::vector<PairedPhone> phones;
    for (const Session& session : m_sessions)
        phones.push_back({session.phone, session.address});
    return phones;
}

void CPairing::Forget(int phone) {
    std::erase_if(m_sessions, [&](const Session& s) { return s.phone == phone; });
}

void CPairing::Forget() {
    m_secret.clear();
    m_sessions.clear();
    m_lastPhone = 0;
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered over all bytes with no early exit, so the time does not tell where
    // the first one lies.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}
