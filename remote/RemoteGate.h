// SPDX-License-Identifier: MIT
// Who may have what over HTTP: the pairing address opens a session, the page and the WebSocket need it, and
// the WebSocket's Origin must be the page's own. Refusals are counted per address. Pure: the head's bytes,
// the peer's address and the time in, the answer out.
#pragma once

#include "platform/WebListener.h"
#include "remote/Pairing.h"
#include "remote/RefusalLimit.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kPairPath = "/pair";
inline constexpr std::string_view kSocketPath = "/ws";

class CRemoteGate {
  public:
    // page: the HTML sent for "/"; csp: its Content-Security-Policy.
    CRemoteGate(CPairing& pairing, CRefusalLimit& refusals, std::string page, std::string csp)
        : m_pairing(pairing), m_refusals(refusals), m_page(std::move(page)), m_csp(std::move(csp)) {}

    void SetPort(std::uint16_t port) { m_port = port; }
    // An upgrade's tag is the phone number of its session.
    WebRoute Route(std::string_view peer, std::string_view head, bool tooLarge, TickTime now);

  private:
    WebRoute Refuse(std::string_view peer, TickTime now, int status, std::string_view extraHeaders = {});

    CPairing& m_pairing;
    CRefusalLimit& m_refusals;
    std::string m_page;
    std::string m_csp;
    std::uint16_t m_port = 0;
};

// "http://<address>:<port>/pair?code=<code>"
std::string PairingAddress(std::string_view address, std::uint16_t port, std::string_view code);
// Whether a Host header names an IPv4 address with the given port, as the pairing address does: a page
// reached through any other name (a DNS rebinding) is refused.
bool IsOwnHost(std::string_view host, std::uint16_t port);
