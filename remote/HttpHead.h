// SPDX-License-Identifier: MIT
// An HTTP/1.1 request head, split into what the phone remote looks at. Pure text work on hostile bytes:
// anything out of shape is refused whole, and the views point into the head given.
#pragma once

#include <optional>
#include <string_view>

struct HttpHead {
    std::string_view method;
    std::string_view path;  // the target before any '?'
    std::string_view query; // after the '?', without it
    std::string_view host;
    std::string_view origin;
    std::string_view cookie;
    std::string_view fetchSite; // Sec-Fetch-Site: "cross-site", "same-origin"...; empty from older browsers
    std::string_view fetchMode; // Sec-Fetch-Mode: "navigate", "no-cors"...
    bool upgrade = false;       // Upgrade: websocket
    bool pairing = false; // X-Velkaro-Pairing: the page's own pairing request (no page elsewhere may send it)
};

// head: the request line and header lines, each ending CR LF, then the empty line. None when it is not
// such a head, or names Host, Origin, Cookie, Upgrade or a Sec-Fetch field twice (so that no later reader
// sees another one).
std::optional<HttpHead> ParseHttpHead(std::string_view head);

// The value of one name=value pair of a query or a Cookie header ("a=1; b=2"); none when absent.
std::optional<std::string_view> FindPair(std::string_view pairs, char separator, std::string_view name);
