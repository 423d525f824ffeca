// SPDX-License-Identifier: MIT
#include "remote/RemoteGate.h"

#include "remote/HttpHead.h"

#include <charconv>

namespace {

std::string_view Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    }
    return "Error";
}

// Every answer closes its connection and may not be kept anywhere.
std::string Answer(int status, std::string_view extraHeaders, std::string_view body = {},
                   std::string_view type = "text/plain; charset=utf-8") {
    std::string text = "HTTP/1.1 " + std::to_string(status) + ' ' + std::string(Reason(status)) + "\r\n";
    text += "Content-Type: " + std::string(type) + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "X-Frame-Options: DENY\r\n"
            "Cross-Origin-Opener-Policy: same-origin\r\n"
            "Cross-Origin-Resource-Policy: same-origin\r\n"
            "Permissions-Policy: camera=(), microphone=(), geolocation=(), payment=(), usb=()\r\n"
            "Connection: close\r\n";
    text += extraHeaders;
    text += "\r\n";
    text += body;
    return text;
}

WebRoute Answered(std::string text, bool known = false) {
    WebRoute route;
    route.answer = std::move(text);
    route.known = known;
    return route;
}

WebRoute Plain(int status, std::string_view extraHeaders = {}) {
    return Answered(Answer(status, extraHeaders, Reason(status)));
}

// A page elsewhere may make the phone's browser send requests here (an image, a no-cors fetch): only a
// top-level navigation, a pairing link tapped in another app, comes from another site.
bool CrossSiteSubrequest(const HttpHead& request) {
    return request.fetchSite == "cross-site" && request.fetchMode != "navigate";
}

bool ParseOctet(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && text.size() <= 3 && error == std::errc() && end == text.data() + text.size() &&
           value <= 255 && (text.size() == 1 || text[0] != '0');
}

} // namespace

bool IsOwnHost(std::string_view host, std::uint16_t port) {
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port))
        return false;
    std::string_view address = host.substr(0, colon);
    for (int octet = 0; octet < 4; ++octet) {
        const std::size_t dot = address.find('.');
        if ((octet < 3) == (dot == std::string_view::npos) || !ParseOctet(address.substr(0, dot)))
            return false;
        address = dot == std::string_view::npos ? std::string_view() : address.substr(dot + 1);
    }
    return true;
}

std::string PairingAddress(std::string_view address, std::uint16_t port, std::string_view secret) {
    return "http://" + std::string(address) + ':' + std::to_string(port) + std::string(kPairPath) + '#' +
           std::string(secret);
}

WebRoute CRemoteGate::Route(std::string_view peer, std::string_view head, bool tooLarge, TickTime now) {
    if (tooLarge)
        return Plain(431);
    const auto request = ParseHttpHead(head);
    if (!request)
        return Plain(400);
    if (request->method != "GET")
        return Plain(405, "Allow: GET\r\n");
    if (!IsOwnHost(request->host, m_port) || CrossSiteSubrequest(*request))
        return Plain(403);
    const auto session = FindPair(request->cookie, ';', kSessionCookie);
    const auto phone = session ? m_pairing.PhoneOf(*session, peer) : std::nullopt;
    if (request->path == kPairPath)
        return RoutePairing(*request, peer, phone.has_value(), now);
    if (phone)
        return RouteSession(*request, *phone);
    return Plain(403);
}

WebRoute CRemoteGate::RoutePairing(const HttpHead& request, std::string_view peer, bool paired,
                                   TickTime now) {
    const auto code = FindPair(request.query, '&', "code");
    if (!code) // the pairing address itself: the page, which pairs from its secret
        return Answered(
            Answer(200, "Content-Security-Policy: " + m_csp + "\r\n", m_page, "text/html; charset=utf-8"),
            paired);
    if (!request.pairing) // another site's request: not tried, not counted
        return Plain(403);
    if (!paired && m_refusals.Blocked(peer, now))
        return Plain(429, "Retry-After: 60\r\n");
    const auto session = m_pairing.Pair(*code, peer, now);
    if (!session) {
        if (!paired)
            m_refusals.Refused(peer, now);
        return Plain(403);
    }
    return Answered(Answer(204, "Set-Cookie: " + std::string(kSessionCookie) + '=' + *session +
                                    "; HttpOnly; SameSite=Strict; Path=/\r\n"),
                    true);
}

WebRoute CRemoteGate::RouteSession(const HttpHead& request, int phone) {
    const std::string origin = "http://" + std::string(request.host);
    if (request.path == kSocketPath && request.upgrade) {
        if (request.origin != origin)
            return Answered(Answer(403, {}, Reason(403)), true);
        WebRoute route;
        route.upgrade = true;
        route.origin = origin;
        route.tag = static_cast<std::uint64_t>(phone);
        route.known = true;
        return route;
    }
    if (request.path == "/" && !request.upgrade)
        return Answered(
            Answer(200, "Content-Security-Policy: " + m_csp + "\r\n", m_page, "text/html; charset=utf-8"),
            true);
    if (request.path == kSessionPath)
        return Answered(Answer(204, {}), true);
    return Answered(Answer(404, {}, Reason(404)), true);
}
