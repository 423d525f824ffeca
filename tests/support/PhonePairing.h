// SPDX-License-Identifier: MIT
// A phone's pairing as its page does it, over loopback HTTP: the code derived from the secret after the
// pairing address's '#', sent from a given source address; the session cookie and the signing key back. And
// the page's signing of each message with a counter.
#pragma once

#include "remote/Hmac.h"

#include <cstdint>
#include <optional>
#include <string>

struct PhoneKeys {
    std::string cookie; // "velkaro_session=..."
    Sha256Digest key{};
};

// From: the local address to connect from (the phone's address as the desktop sees it); empty for any.
std::optional<PhoneKeys> PairPhone(const std::string& pairingAddress, const std::string& from = {});

// Bytes sent on a new connection to host:port from the given address; all that comes back before the other
// end closes it (empty if none came).
std::string HttpExchange(const std::string& host, std::uint16_t port, const std::string& bytes,
                         const std::string& from = {});
// One HTTP GET of path, through HttpExchange.
std::string HttpGet(const std::string& host, std::uint16_t port, const std::string& path,
                    const std::string& extraHeaders = {}, const std::string& from = {});

class CPageSigner {
  public:
    explicit CPageSigner(const Sha256Digest& key) : m_key(key) {}
    std::string Sign(const std::string& text);

  private:
    Sha256Digest m_key;
    std::uint64_t m_counter = 0;
};
