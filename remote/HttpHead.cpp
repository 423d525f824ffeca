// SPDX-License-Identifier: MIT
#include "remote/HttpHead.h"

#include <algorithm>
#include <cctype>

namespace {

// Splits a request head into views of the caller's buffer and refuses it whole at the first line
// out of shape. ParseHttpHead cuts off one line at a time: the first goes to ParseRequestLine,
// each later one is split at its colon and checked, and the headers of interest are stored through
// SetOnce. Other well-formed headers are checked and then dropped. FindPair works separately, on a
// query or cookie text. No text is copied, so the buffer must outlive the result.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: where char is signed, a byte above 127 is negative, which
               // std::tolower must not be given.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Visible ASCII, spaces and tabs only: no control byte, no byte above 126.
bool IsFieldText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

bool ParseRequestLine(std::string_view line, HttpHead& head) {
    const std::size_t first = line.find(' ');
    // Without a first space, npos is passed on, so the next test covers either space missing.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are accepted: "GET /a b HTTP/1.1" is refused, not guessed at.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return false;
    head.method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (head.method.empty() || !std::all_of(head.method.begin(), head.method.end(), IsTokenChar))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    if (target.empty() || target.front() != '/' || !IsFieldText(target) ||
        target.find('\t') != std::string_view::npos)
        return false;
    const std::size_t mark = target.find('?');
    // "/a?b=1" gives path "/a" and query "b=1". Without a '?', mark is npos and substr takes the
    // whole target.
    head.path = target.substr(0, mark);
    head.query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    return true;
}

// Sets field once; a second one refuses the head.
bool SetOnce(std::string_view& field, bool& seen, std::string_view value) {
    // The flag, not an empty field, records the first sighting, so an empty "Host:" followed by
    // another Host is refused too.
    if (seen)
        return false;
    seen = true;
    field = value;
    return true;
}

} // namespace

std::optional<HttpHead> ParseHttpHead(std::string_view head) {
    constexpr std::string_view kEnd = "\r\n\r\n";
    // The size is tested first because the subtraction would wrap around on a shorter head.
    if (head.size() < kEnd.size() || head.substr(head.size() - kEnd.size()) != kEnd)
        return std::nullopt;
    head.remove_suffix(2); // every line, the last one too, now ends CR LF
    HttpHead parsed;
    bool first = true, seenHost = false, seenOrigin = false, seenCookie = false, seenUpgrade = false,
         seenSite = false, seenMode = false, seenPairing = false;
    while (!head.empty()) {
        const std::size_t end = head.find("\r\n");
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        // The line was cut at the first CR LF, so a CR or LF left in it stands alone, and another
        // reader might take it for a line end.
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos)
            return std::nullopt;
        if (first) {
            first = false;
            if (!ParseRequestLine(line, parsed))
                return std::nullopt;
            continue;
        }
        const std::size_t colon = line.find(':');
        // An empty line before the end has no colon and is refused here.
        if (colon == 0 || colon == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = Trim(line.substr(colon + 1));
        // The name is not trimmed, so "Host : x" and a continuation line starting with a space
        // both fail the token test.
        if (!std::all_of(name.begin(), name.end(), IsTokenChar) || !IsFieldText(value))
            return std::nullopt;
        std::string_view upgrade;
        bool ok = true;
        if (SameLetters(name, "Host"))
            ok = SetOnce(parsed.host, seenHost, value);
        else if (SameLetters(name, "Origin"))
            ok = SetOnce(parsed.origin, seenOrigin, value);
        else if (SameLetters(name, "Cookie"))
            ok = SetOnce(parsed.cookie, seenCookie, value);
        else if (SameLetters(name, "Sec-Fetch-Site"))
            ok = SetOnce(parsed.fetchSite, seenSite, value);
        else if (SameLetters(name, "Sec-Fetch-Mode"))
            ok = SetOnce(parsed.fetchMode, seenMode, value);
        else if (SameLetters(name, "X-Velkaro-Pairing")) {
            // Presence alone sets the flag, whatever the value; the local view only lets SetOnce
            // refuse a repeat.
            std::string_view pairing;
            ok = SetOnce(pairing, seenPairing, value);
            parsed.pairing = true;
        } else if (SameLetters(name, "Upgrade")) {
            ok = SetOnce(upgrade, seenUpgrade, value);
            // Another protocol leaves the flag false but does not refuse the head.
            parsed.upgrade = SameLetters(value, "websocket");
        }
        if (!ok)
            return std::nullopt;
    }
    if (first)
        return std::nullopt;
    return parsed;
}

// The first match wins and names compare case-sensitively. A piece without '=' is skipped, "a="
// gives an empty value rather than none, and the value comes back undecoded.
std::optional<std::string_view> FindPair(std::string_view pairs, char separator, std::string_view name) {
    while (!pairs.empty()) {
        const std::size_t end = pairs.find(separator);
        const std::string_view pair = Trim(pairs.substr(0, end));
        // The last piece must empty pairs: npos + 1 wraps to 0, and the loop would start over on
        // the same text.
        pairs = end == std::string_view::npos ? std::string_view() : pairs.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
    }
    return std::nullopt;
}
