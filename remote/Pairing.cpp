// SPDX-License-Identifier: MIT
#include "remote/Pairing.h"

#include <array>

const std::string& CPairing::Code(TickTime now) {
    if (m_code.empty() || now >= CodeExpiry()) {
        m_code = NewSecret(kPairingCodeBytes);
        m_issued = now;
    }
    return m_code;
}

std::optional<std::string> CPairing::Pair(std::string_view code, TickTime now) {
    if (m_code.empty() || now >= CodeExpiry() || !SameSecret(code, m_code))
        return std::nullopt;
    m_code.clear();
    std::string token = NewSecret(kSessionBytes);
    if (token.empty())
        return std::nullopt;
    if (m_sessions.size() >= static_cast<std::size_t>(kMostSessions))
        m_sessions.erase(m_sessions.begin());
    m_sessions.push_back({token, ++m_lastPhone});
    return token;
}

std::optional<int> CPairing::PhoneOf(std::string_view session) const {
    for (const Session& known : m_sessions)
        if (SameSecret(session, known.token))
            return known.phone;
    return std::nullopt;
}

void CPairing::Forget() {
    m_code.clear();
    m_sessions.clear();
    m_lastPhone = 0;
}

std::string CPairing::NewSecret(int bytes) {
    std::array<std::uint8_t, kSessionBytes> raw{};
    const std::span<std::uint8_t> used(raw.data(), static_cast<std::size_t>(bytes));
    if (!m_random(used))
        return {};
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : used) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}
