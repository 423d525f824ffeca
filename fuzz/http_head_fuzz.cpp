// SPDX-License-Identifier: MIT
// Fuzzes the phone remote's request heads through the gate that answers them: any bytes as a head from a
// peer, with a paired session in place. Aborts when a view leaves the input, when an answer is not a whole
// HTTP response that forbids caching, or when an upgrade is granted without the session and the page's
// own origin.
#include "remote/HttpHead.h"
#include "remote/RemoteGate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

bool Within(std::string_view input, std::string_view part) {
    return part.empty() ||
           (part.data() >= input.data() && part.data() + part.size() <= input.data() + input.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto head = ParseHttpHead(input)) {
        for (const std::string_view part : {head->method, head->path, head->query, head->host, head->origin,
                                            head->cookie, head->fetchSite, head->fetchMode})
            Check(Within(input, part));
        Check(!head->method.empty());
        Check(!head->path.empty() && head->path.front() == '/');
    }

    // Every secret is zeros: the fuzzer may find the code and the cookie, and so reach every answer.
    CPairing pairing([](std::span<std::uint8_t> bytes) {
        for (std::uint8_t& byte : bytes)
            byte = 0;
        return true;
    });
    CRefusalLimit refusals;
    CRemoteGate gate(pairing, refusals, "<html></html>", "default-src 'none'");
    gate.SetPort(8421);
    const TickTime now{};
    const auto session = pairing.Pair(PairingCode(pairing.Secret(now)), "127.0.0.1", now);
    Check(session.has_value());
    pairing.Secret(now); // a fresh secret, so that the input may pair as well

    const WebRoute route = gate.Route("127.0.0.1", input, false, now);
    if (route.upgrade) {
        const auto head = ParseHttpHead(input);
        Check(head && head->upgrade && head->path == kSocketPath &&
              "http://" + std::string(head->host) == route.origin && head->origin == route.origin &&
              head->cookie.find(*session) != std::string_view::npos);
    } else {
        Check(route.answer.rfind("HTTP/1.1 ", 0) == 0);
        Check(route.answer.find("\r\nCache-Control: no-store\r\n") != std::string::npos);
        Check(route.answer.find("\r\n\r\n") != std::string::npos);
    }
    return 0;
}
