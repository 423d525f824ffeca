// SPDX-License-Identifier: MIT
#include "remote/RemoteGate.h"

#include "remote/HttpHead.h"

#include <charconv>

namespace {

std::string_view Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 303:
        return "See Other";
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
            "Connection: close\r\n";
    text += extraHeaders;
    text += "\r\n";
    text += body;
    return text;
}

WebRoute Answered(std::string text) {
    WebRoute route;
    route.answer = std::move(text);
    return route;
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

std::string PairingAddress(std::string_view address, std::uint16_t port, std::string_view code) {
    return "http://" + std::string(address) + ':' + std::to_string(port) + std::string(kPairPath) +
           "?code=" + std::string(code);
}

WebRoute CRemoteGate::Refuse(std::string_view peer, TickTime now, int status, std::string_view extraHeaders) {
    m_refusals.Refused(peer, now);
    return Answered(Answer(status, extraHeaders, Reason(status)));
}

WebRoute CRemoteGate::Route(std::string_view peer, std::string_view head, bool tooLarge, TickTime now) {
    if (m_refusals.Blocked(peer, now))
        return Answered(Answer(429, "Retry-After: 60\r\n", Reason(429)));
    if (tooLarge)
        return Refuse(peer, now, 431);
    const auto request = ParseHttpHead(head);
    if (!request)
        return Refuse(peer, now, 400);
    if (request->method != "GET")
        return Refuse(peer, now, 405, "Allow: GET\r\n");
    if (!IsOwnHost(request->host, m_port))
        return Refuse(peer, now, 403);
    if (request->path == kPairPath) {
        const auto code = FindPair(request->query, '&', "code");
        const auto session = code ? m_pairing.Pair(*code, now) : std::nullopt;
        if (!session)
            return Refuse(peer, now, 403);
        return Answered(Answer(303, "Location: /\r\nSet-Cookie: " + std::string(kSessionCookie) + '=' +
                                        *session + "; HttpOnly; SameSite=Strict; Path=/\r\n"));
    }
    const auto session = FindPair(request->cookie, ';', kSessionCookie);
    const auto phone = session ? m_pairing.PhoneOf(*session) : std::nullopt;
    if (!phone)
        return Refuse(peer, now, 403);
    const std::string origin = "http://" + std::string(request->host);
    if (request->path == kSocketPath && request->upgrade) {
        if (request->origin != origin)
            return Refuse(peer, now, 403);
        WebRoute route;
        route.upgrade = true;
        route.origin = origin;
        route.tag = static_cast<std::uint64_t>(*phone);
        return route;
    }
    if (request->path == "/" && !request->upgrade)
        return Answered(
            Answer(200, "Content-Security-Policy: " + m_csp + "\r\n", m_page, "text/html; charset=utf-8"));
    return Answered(Answer(404, {}, Reason(404)));
}
