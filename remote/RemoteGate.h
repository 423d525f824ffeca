// SPDX-License-Identifier: MIT
// Who may have what over HTTP: the pairing address serves the page, whose pairing code opens a session for
// the address that sent it; the page, the session check and the WebSocket need that session, and the
// WebSocket's Origin must be the page's own. Only failed pairings are counted against an address, and only
// those carrying the page's own header (a page elsewhere cannot send it without a preflight, which is
// refused); a request with a valid session is never refused for them, and a cross-site request that is not a
// top-level navigation is refused uncounted. Pure: the head's bytes, the peer's address and the time in, the
// answer out.
#pragma once

#include "platform/WebListener.h"
#include "remote/HttpHead.h"
#include "remote/Pairing.h"
#include "remote/RefusalLimit.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kPairPath = "/pair";
inline constexpr std::string_view kSocketPath = "/ws";
// Answered 204 with a valid session, 403 without: how a page learns that its session is gone (a browser
// hides a refused handshake's status).
inline constexpr std::string_view kSessionPath = "/session";
inline constexpr std::string_view kPairingHeader = "X-Velkaro-Pairing";

class CRemoteGate {
  public:
    // page: the HTML sent for "/"; csp: its Content-Security-Policy.
    CRemoteGate(CPairing& pairing, CRefusalLimit& refusals, std::string page, std::string csp)
        : m_pairing(pairing), m_refusals(refusals), m_page(std::move(page)), m_csp(std::move(csp)) {}

    void SetPort(std::uint16_t port) { m_port = port; }
    // An upgrade's tag is the phone number of its session.
    WebRoute Route(std::string_view peer, std::string_view head, bool tooLarge, TickTime now);

  private:
    WebRoute RoutePairing(const HttpHead& request, std::string_view peer, bool paired, TickTime now);
    WebRoute RouteSession(const HttpHead& request, int phone);

    CPairing& m_pairing;
    CRefusalLimit& m_refusals;
    std::string m_page;
    std::string m_csp;
    std::uint16_t m_port = 0;
};

// "http://<address>:<port>/pair#<secret>"
std::string PairingAddress(std::string_view address, std::uint16_t port, std::string_view secret);
// Whether a Host header names an IPv4 address with the given port, as the pairing address does: a page
// reached through any other name (a DNS rebinding) is refused.
bool IsOwnHost(std::string_view host, std::uint16_t port);
