// SPDX-License-Identifier: MIT
// The phone remote's pure core: request heads, HMAC-SHA-256, pairing secrets, sessions and signed messages,
// who gets what over HTTP, the refusal limit, the motion pace and the page's messages.
#include "remote/Hmac.h"
#include "remote/HttpHead.h"
#include "remote/MotionPace.h"
#include "remote/PageMessage.h"
#include "remote/PageStatus.h"
#include "remote/Pairing.h"
#include "remote/RefusalLimit.h"
#include "remote/RemoteGate.h"
#include "tests/support/CountingRandom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 8431;
constexpr const char* kHost = "127.0.0.1:8431";
// Every time in these tests is computed from this fixed point and passed in, so expiry and
// blocking are checked without waiting.
const TickTime kStart = TickTime() + 1000h;

// `extra` must hold whole header lines, each with its own CRLF, because the CRLF added last is the
// blank line that ends the head. Without it the next header would run into the terminator.
std::string Head(std::string_view target, std::string_view extra = {}, std::string_view host = kHost) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n" +
           std::string(extra) + "\r\n";
}

// The page's own pairing request.
std::string PairHead(std::string_view code, std::string_view extra = {}) {
    return Head("/pair?code=" + std::string(code), "X-Velkaro-Pairing: 1\r\n" + std::string(extra));
}

// An upgrade is reported as 101 from the flag alone, without reading `answer`. Otherwise the
// status is cut from the text: "HTTP/1.1 " takes nine characters, so the three digits start at
// index 9.
int StatusOf(const WebRoute& route) {
    if (route.upgrade)
        return 101;
    return std::stoi(route.answer.substr(9, 3));
}

// Returns the name=value part only, without attributes, which is the form a browser sends back in
// its Cookie header. An answer that sets no cookie gives an empty string.
std::string CookieOf(const WebRoute& route) {
    const std::size_t at = route.answer.find("Set-Cookie: ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = route.answer.find(';', at);
    // "Set-Cookie: " is 12 characters long, so the copy starts after it and stops before the first
    // semicolon.
    return route.answer.substr(at + 12, end - at - 12);
}

// A gate wired to its own pairing and refusal state. The gate works on these same two objects, so
// a test can forget sessions or clear refusals directly and see the next request change. They are
// declared before the gate because members are built in declaration order and its constructor
// takes both.
struct GateFixture {
    CPairing pairing{CountingRandom()};
    CRefusalLimit refusals;
    CRemoteGate gate{pairing, refusals, "<html>page</html>", "default-src 'none'"};

    // The port has to agree with `kHost`, since requests whose Host names another port are
    // refused.
    GateFixture() { gate.SetPort(kPort); }
    WebRoute Get(std::string_view head, TickTime now = kStart, std::string_view peer = "127.0.0.1") {
        // The `false` says that the head was not too large; passing `true` gives 431.
        return gate.Route(peer, head, false, now);
    }
    // A paired phone's cookie header line.
    std::string Pair(TickTime now = kStart, std::string_view peer = "127.0.0.1") {
        // Pairs through the real route, so it spends the current secret and the next `Secret` call
        // returns a new one. The cookie is good only for requests from the same `peer`.
        const WebRoute route = Get(PairHead(PairingCode(pairing.Secret(now))), now, peer);
        return "Cookie: " + CookieOf(route) + "\r\n";
    }
};

} // namespace

TEST(HttpHead, ParsesWhatTheRemoteReadsAndRefusesWhatIsOutOfShape) {
    // Header names are given in mixed case and the upgrade value as "WebSocket", because both must
    // match without regard to case.
    const auto head = ParseHttpHead("GET /pair?code=ab HTTP/1.1\r\nhost: 1.2.3.4:1\r\nORIGIN: http://x\r\n"
                                    "Cookie: a=1; velkaro_session=zz\r\nUpgrade: WebSocket\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->path, "/pair");
    EXPECT_EQ(head->query, "code=ab");
    EXPECT_EQ(head->host, "1.2.3.4:1");
    EXPECT_EQ(head->origin, "http://x");
    EXPECT_TRUE(head->upgrade);
    // The session is the second cookie, after "; ", so the space behind the separator must not
    // become part of the name.
    EXPECT_EQ(FindPair(head->cookie, ';', "velkaro_session"), "zz");
    EXPECT_EQ(FindPair(head->query, '&', "code"), "ab");
    // A name has to match as a whole: "cod" is only the start of "code" and finds nothing.
    EXPECT_FALSE(FindPair(head->query, '&', "cod"));
    const auto fetched =
        ParseHttpHead("GET / HTTP/1.1\r\nsec-fetch-site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n\r\n");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->fetchSite, "cross-site");
    EXPECT_EQ(fetched->fetchMode, "no-cors");

    // Each text breaks one rule of shape: the closing blank line, single spaces, an HTTP/1.x
    // version, a target starting with a slash, a colon after a non-empty header name, no bare CR
    // or LF, and no control or non-ASCII bytes. A repeated Host, Origin, Cookie or Sec-Fetch-Site
    // is refused, even when both values are equal as with Origin, so there is no question of which
    // one counts.
    const char* refused[] = {
        "",
        "\r\n\r\n",
        "GET / HTTP/1.1\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\n",
        "GET  / HTTP/1.1\r\n\r\n",
        "GET / HTTP/2\r\n\r\n",
        "GET x HTTP/1.1\r\n\r\n",
        "G(T / HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nNoColon\r\n\r\n",
        "GET / HTTP/1.1\r\n: v\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
        "GET / HTTP/1.1\r\nOrigin: a\r\norigin: a\r\n\r\n",
        "GET / HTTP/1.1\r\nCookie: a\r\nCookie: b\r\n\r\n",
        "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n",
        "GET / HTTP/1.1\r\nX: a\nb\r\n\r\n",
        "GET / HTTP/1.1\r\nX: \x01\r\n\r\n",
        "GET /\x80 HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n\r\n",
    };
    // `PrintToString` escapes control bytes, so a failure shows exactly which text was accepted.
    for (const char* text : refused)
        EXPECT_FALSE(ParseHttpHead(text)) << testing::PrintToString(std::string(text));
}

TEST(Hmac, Rfc4231Vectors) {
    // Turns pairs of hex digits into bytes, so "0102" becomes the two bytes 1 and 2. A single
    // digit left at the end would be dropped.
    const auto hex = [](std::string_view text) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
        return bytes;
    };
    struct Case {
        const char* name;
        std::string key, data;
        const char* tag; // in full, or its first 128 bits for the truncated case
    };
    // The keys cover both paths of HMAC. Those of 4, 20 and 25 bytes fit in the 64-byte SHA-256
    // block and are padded, while the 131-byte ones are longer and must be hashed first.
    const Case cases[] = {
        {"1", std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        const std::string tag = HexText(HmacSha256(c.key, c.data));
        // Only as many digits as the expected tag has are compared, which lets the truncated case
        // share the loop: its 32 digits are checked against the first 32 of 64.
        EXPECT_EQ(tag.substr(0, std::string_view(c.tag).size()), c.tag) << "test case " << c.name;
    }
    // Empty input has no message bytes, so this digest comes from the padding block alone.
    EXPECT_EQ(HexText(Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// One pairing object is taken through its whole life, so the steps depend on their order: each
// `Secret` and `Pair` call changes what the following ones meet.
TEST(Pairing, SecretsAreSingleUseAndExpireAndSessionsKeepTheirAddress) {
    CPairing pairing(CountingRandom());
    const std::string secret = pairing.Secret(kStart);
    EXPECT_EQ(secret.size(), static_cast<std::size_t>(kPairingSecretChars));
    EXPECT_EQ(secret.find_first_not_of(kBase32), std::string::npos);
    EXPECT_EQ(pairing.Secret(kStart + 1min), secret) << "the same secret until used or expired";
    const std::string code = PairingCode(secret);
    EXPECT_EQ(code.size(), 2u * kPairingCodeBytes);
    EXPECT_EQ(code.find(secret), std::string::npos) << "the code does not give the secret away";

    EXPECT_FALSE(pairing.Pair(secret, "10.0.0.5", kStart)) << "the secret itself is not the code";
    EXPECT_FALSE(pairing.Pair(code.substr(1), "10.0.0.5", kStart)) << "wrong length";
    std::string wrong = code;
    // The last digit is swapped for one that surely differs, '0' becoming '1' and anything else
    // '0'. The length stays right, so this attempt fails on the code's content, not its size.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    EXPECT_FALSE(pairing.Pair(wrong, "10.0.0.5", kStart)) << "wrong code";
    // The same code still pairs after three failed attempts, so a failure does not use up the
    // secret.
    const auto session = pairing.Pair(code, "10.0.0.5", kStart + 1s);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->size(), 2u * kSessionBytes);
    // Phones are numbered from 1 in the order they pair.
    EXPECT_EQ(pairing.PhoneOf(*session, "10.0.0.5"), 1);
    EXPECT_FALSE(pairing.PhoneOf(*session, "10.0.0.6")) << "a stolen cookie from elsewhere";
    EXPECT_FALSE(pairing.Pair(code, "10.0.0.5", kStart + 2s)) << "reused";
    const std::string next = pairing.Secret(kStart + 2s);
    EXPECT_NE(next, secret) << "a new pairing shows a new secret";

    // `next` was issued at kStart + 2s, so this is exactly `kPairingLife` later. The limit itself
    // already counts as expired, and `Secret` at that same instant hands out a new one.
    EXPECT_FALSE(pairing.Pair(PairingCode(next), "10.0.0.6", kStart + 2s + kPairingLife)) << "expired";
    const std::string later = pairing.Secret(kStart + 2s + kPairingLife);
    EXPECT_NE(later, next);
    const auto second = pairing.Pair(PairingCode(later), "10.0.0.6", kStart + 2s + kPairingLife);
    ASSERT_TRUE(second);
    EXPECT_EQ(pairing.PhoneOf(*second, "10.0.0.6"), 2);
    ASSERT_EQ(pairing.Phones().size(), 2u);
    EXPECT_EQ(pairing.Phones()[1].address, "10.0.0.6");

    // Forgetting one phone leaves the others with their numbers: the second is still phone 2, not
    // moved down to 1. Calling `Forget` without a number ends all sessions.
    pairing.Forget(1);
    EXPECT_FALSE(pairing.PhoneOf(*session, "10.0.0.5"));
    EXPECT_EQ(pairing.PhoneOf(*second, "10.0.0.6"), 2);
    pairing.Forget();
    EXPECT_FALSE(pairing.PhoneOf(*second, "10.0.0.6"));
    EXPECT_FALSE(pairing.Pair(PairingCode(later), "10.0.0.6", kStart + 2s + kPairingLife));
}

TEST(Pairing, MessagesMustBeSignedWithTheSessionsKeyAndCountedForward) {
    CPairing pairing(CountingRandom());
    const std::string secret = pairing.Secret(kStart);
    ASSERT_TRUE(pairing.Pair(PairingCode(secret), "10.0.0.5", kStart));
    // The key is derived from the pairing secret, not from the session value that `Pair` returns.
    // The page learns the secret from the pairing address, so both ends can compute the key
    // without sending it.
    const Sha256Digest key = SigningKey(secret);
    Sha256Digest otherKey = key;
    // Flips a single bit in the last of the 32 bytes, the smallest difference a key can have.
    otherKey[31] ^= 0x80;
    const std::string good = SignedMessage(key, 5, "tap sit");
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> opened;
    };
    // The order matters, since the phone's last accepted counter carries over from case to case.
    // Counter 5 is accepted, so a second 5 and a 4 are refused. Refused messages must not move the
    // counter: after failures carrying 6, 7, 8 and a 17-digit number, a genuine 6 still opens.
    // Gaps are allowed, so 1000 may follow 6.
    const Case cases[] = {
        {"signed", good, "tap sit"},
        {"replayed", good, {}},
        {"an older counter", SignedMessage(key, 4, "tap lie"), {}},
        {"unsigned", "tap sit", {}},
        {"another key", SignedMessage(otherKey, 6, "tap sit"), {}},
        {"text changed", SignedMessage(key, 6, "tap lie").substr(0, good.size() - 3) + "sit", {}},
        {"counter with a leading zero", "0" + SignedMessage(key, 7, "tap sit"), {}},
        {"counter too long", SignedMessage(key, 12345678901234567ull, "tap sit"), {}},
        {"no text", SignedMessage(key, 8, "").substr(0, 2 + 64), {}},
        {"the next counter", SignedMessage(key, 6, "tap stand"), "tap stand"},
        {"a counter that jumps", SignedMessage(key, 1000, "leave"), "leave"},
    };
    // All cases go to phone 1 of the same pairing object, which is what keeps its counter between
    // them.
    for (const Case& c : cases) {
        const auto opened = pairing.Open(1, c.text);
        EXPECT_EQ(opened ? std::optional<std::string>(*opened) : std::nullopt, c.opened) << c.name;
    }
    // Counter 2000 is above the last accepted 1000, so the missing phone is the reason for the
    // refusal, not the counter.
    EXPECT_FALSE(pairing.Open(2, SignedMessage(key, 2000, "leave"))) << "no such phone";
}

TEST(Pairing, NoSecretNoCode) {
    // This random source reports failure. No secret may be made from bytes that were never filled
    // in, and the code computed from the empty result must not pair either.
    CPairing pairing([](std::span<std::uint8_t>) { return false; });
    EXPECT_EQ(pairing.Secret(kStart), "");
    EXPECT_FALSE(pairing.Pair(PairingCode(""), "10.0.0.5", kStart));
}

// Each case lists when motions are asked for and how many must be let through. A request that is
// turned down is lost, not queued for later.
TEST(MotionPace, ABurstThenOneEachInterval) {
    const TickTime start = kStart;
    struct Case {
        const char* name;
        std::vector<int> atMs; // one motion asked for at each
        int taken;
    };
    const Case cases[] = {
        {"a burst at one instant", std::vector<int>(50, 0), kMotionBurst},
        {"a thousand taps a second for a second",
         [] {
             std::vector<int> at;
             // Asks at 0 to 999 ms. Beyond the burst, one motion each 100 ms fits nine times into
             // that span, at 100, 200 and so on up to 900.
             for (int ms = 0; ms < 1000; ++ms)
                 at.push_back(ms);
             return at;
         }(),
         kMotionBurst + 9},
        {"a walk's pace", {0, 100, 200, 300, 400, 500}, 6},
        {"slow taps", {0, 1000, 2000}, 3},
    };
    for (const Case& c : cases) {
        // A new pace for each case, so that every one starts with its full burst.
        CMotionPace pace;
        int taken = 0;
        for (const int ms : c.atMs)
            taken += pace.Take(start + std::chrono::milliseconds(ms)) ? 1 : 0;
        EXPECT_EQ(taken, c.taken) << c.name;
    }
}

TEST(RemoteGate, PairingSendsThePageAndItsCodeSetsAStrictHttpOnlyCookie) {
    GateFixture f;
    const std::string secret = f.pairing.Secret(kStart);
    const WebRoute page = f.Get(Head("/pair"));
    EXPECT_EQ(StatusOf(page), 200) << "the pairing address serves the page, which pairs from its secret";
    EXPECT_FALSE(page.known);
    // This refusal must not spend the secret, because the same code is sent again just below with
    // the page's header and has to succeed.
    EXPECT_EQ(StatusOf(f.Get(Head("/pair?code=" + PairingCode(secret)))), 403)
        << "without the page's own header: another site's request, not tried";
    const WebRoute route = f.Get(PairHead(PairingCode(secret)));
    EXPECT_EQ(StatusOf(route), 204);
    EXPECT_TRUE(route.known);
    // The match runs to the line's CRLF, so it also fixes that nothing follows Path in the cookie.
    EXPECT_NE(route.answer.find("; HttpOnly; SameSite=Strict; Path=/\r\n"), std::string::npos);
    EXPECT_NE(route.answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_EQ(CookieOf(route).rfind("velkaro_session=", 0), 0u);
    // The headers must be on both kinds of answer, the page and the bodiless 204 that sets the
    // cookie.
    for (const char* header :
         {"Cross-Origin-Opener-Policy: same-origin\r\n", "Cross-Origin-Resource-Policy: same-origin\r\n",
          "Permissions-Policy: camera=()"})
        for (const WebRoute& answer : {page, route})
            EXPECT_NE(answer.answer.find(header), std::string::npos) << header;
}

TEST(RemoteGate, CookiesOriginsAndPathsGiveTheirAnswers) {
    GateFixture f;
    const std::string cookie = f.Pair();
    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    const std::string origin = "Origin: http://127.0.0.1:8431\r\n";
    struct Case {
        const char* name;
        std::string head;
        int status;
    };
    // A request without a session gets 403 even for an unknown path; only a paired phone is told
    // 404. An upgrade needs both the cookie and an Origin equal to the gate's own address and
    // port, so 8432 fails against 8431. Cross-site requests are refused despite a valid cookie,
    // but a cross-site navigation to /pair passes, since a tapped link arrives that way.
    const Case cases[] = {
        {"page with cookie", Head("/", cookie), 200},
        {"page without cookie", Head("/"), 403},
        {"page with a made-up cookie", Head("/", "Cookie: velkaro_session=00\r\n"), 403},
        {"socket with cookie and own origin", Head("/ws", cookie + upgrade + origin), 101},
        {"socket without origin", Head("/ws", cookie + upgrade), 403},
        {"socket from another origin", Head("/ws", cookie + upgrade + "Origin: http://evil.example\r\n"),
         403},
        {"socket from another port", Head("/ws", cookie + upgrade + "Origin: http://127.0.0.1:8432\r\n"),
         403},
        {"socket without cookie", Head("/ws", upgrade + origin), 403},
        {"socket path without upgrade", Head("/ws", cookie), 404},
        {"unknown path with cookie", Head("/favicon.ico", cookie), 404},
        {"unknown path without cookie", Head("/favicon.ico"), 403},
        {"page through a name, not an address", Head("/", cookie, "evil.example:8431"), 403},
        {"page through another port", Head("/", cookie, "127.0.0.1:80"), 403},
        {"post", "POST / HTTP/1.1\r\nHost: 127.0.0.1:8431\r\n" + cookie + "\r\n", 405},
        {"malformed", "GET / HTTP/1.1\r\nHost 127.0.0.1:8431\r\n\r\n", 400},
        {"wrong code", PairHead("00"), 403},
        {"the pairing address", Head("/pair"), 200},
        {"session check with cookie", Head("/session", cookie), 204},
        {"session check without cookie", Head("/session"), 403},
        {"a cross-site image or fetch, even with the cookie",
         Head("/", cookie + "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"), 403},
        {"a pairing link tapped in another app",
         Head("/pair", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\n"), 200},
        {"a same-origin fetch",
         Head("/session", cookie + "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"), 204},
    };
    for (const Case& c : cases) {
        // Clears what earlier cases left behind, so a counted failure such as the wrong code
        // cannot influence a later status.
        f.refusals.Forget();
        const WebRoute route = f.Get(c.head);
        EXPECT_EQ(StatusOf(route), c.status) << c.name;
        // An accepted upgrade carries the checked origin and, as its tag, the number of the phone
        // whose cookie was sent.
        if (c.status == 101) {
            EXPECT_EQ(route.origin, "http://127.0.0.1:8431");
            EXPECT_EQ(route.tag, 1u) << "phone 1";
        }
        if (c.status == 200) {
            EXPECT_NE(route.answer.find("Content-Security-Policy: default-src 'none'\r\n"),
                      std::string::npos);
            EXPECT_NE(route.answer.find("Cache-Control: no-store\r\n"), std::string::npos);
            // The page is 17 characters long, so it must be the very end of the answer.
            EXPECT_EQ(route.answer.substr(route.answer.size() - 17), "<html>page</html>");
        }
    }
    // The size flag decides before any parsing: the head passed here is empty, which would
    // otherwise be malformed and give 400.
    EXPECT_EQ(StatusOf(f.gate.Route("127.0.0.1", {}, true, kStart)), 431) << "head too large";
}

TEST(RemoteGate, TurningOffForgetsTheSession) {
    GateFixture f;
    const std::string cookie = f.Pair();
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie))), 200);
    // Acts on the pairing object alone; the gate keeps no copy of the session, so the same cookie
    // fails on the next request.
    f.pairing.Forget();
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie))), 403);
}

TEST(RemoteGate, ACookieWorksOnlyFromTheAddressThatPaired) {
    GateFixture f;
    const std::string cookie = f.Pair(kStart, "10.0.0.5");
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), kStart, "10.0.0.5")), 200);
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), kStart, "10.0.0.6")), 403);
}

TEST(RemoteGate, OnlyFailedPairingsCountAndAValidSessionIsNeverRefused) {
    GateFixture f;
    const std::string cookie = f.Pair(kStart, "10.0.0.9");
    // The loops below advance this clock a second per round, and the later checks are measured
    // from where it ends up.
    TickTime now = kStart;
    // A stale tab's dead cookie and a web page's cross-site fetches (with Sec-Fetch headers or, from a
    // browser that sends none to a plain-HTTP address, without), far more than ten: none counts.
    for (int i = 0; i < 3 * kMostRefusals; ++i, now += 1s) {
        // Lacks the page's own header, so the code is never tried and the refusal is not counted
        // as a failed pairing.
        EXPECT_EQ(StatusOf(f.Get(Head("/pair?code=00"), now, "10.0.0.9")), 403) << i;
        EXPECT_EQ(StatusOf(f.Get(Head("/", "Cookie: velkaro_session=00\r\n"), now, "10.0.0.9")), 403) << i;
        EXPECT_EQ(
            StatusOf(f.Get(Head("/pair?code=00", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"),
                           now, "10.0.0.9")),
            403)
            << i;
    }
    EXPECT_EQ(StatusOf(f.Get(PairHead(PairingCode(f.pairing.Secret(now))), now, "10.0.0.9")), 204)
        << "the owner's new pairing address still works";

    // These carry the page's header and so do count. They come a second apart, which puts all
    // eleven failures within about ten seconds.
    for (int i = 0; i < kMostRefusals; ++i, now += 1s)
        EXPECT_EQ(StatusOf(f.Get(PairHead("00"), now, "10.0.0.9")), 403) << i;
    EXPECT_EQ(StatusOf(f.Get(PairHead("00"), now, "10.0.0.9")), 403) << "the eleventh fails and blocks";
    const std::string code = PairingCode(f.pairing.Secret(now));
    // The right code is turned away with 429 while the address is blocked, and it is not spent by
    // that, since it pairs once the block ends.
    EXPECT_EQ(StatusOf(f.Get(PairHead(code), now + 1s, "10.0.0.9")), 429);
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now + 1s, "10.0.0.9")), 200)
        << "a valid session is never refused";
    EXPECT_EQ(StatusOf(f.Get(PairHead(code), now + 59s, "10.0.0.9")), 429);
    // The block runs 60 seconds from the eleventh failure: 59 is still refused, 60 is not. The
    // attempts made in between do not extend it.
    EXPECT_EQ(StatusOf(f.Get(PairHead(code), now + 60s, "10.0.0.9")), 204) << "a minute later";

    // Failures spread wider than a minute never block.
    TickTime slow = now + 2min;
    // At one failure each 7 seconds, a minute holds at most nine (0, 7, up to 56), which never
    // reaches the eleventh. The address is a new one, so nothing from the block above applies to
    // it.
    for (int i = 0; i < 3 * kMostRefusals; ++i, slow += 7s)
        EXPECT_EQ(StatusOf(f.Get(PairHead("00"), slow, "10.0.0.7")), 403) << i;
}

TEST(RemoteGate, OwnHostIsAnIpv4AddressWithThePort) {
    EXPECT_TRUE(IsOwnHost("192.168.1.20:8421", 8421));
    EXPECT_TRUE(IsOwnHost("0.0.0.0:8421", 8421));
    // Four decimal parts from 0 to 255 without leading zeros, then the exact port. Names are
    // refused, localhost included, because a name can be made to resolve to this address.
    for (const char* host :
         {"192.168.1.20", "192.168.1.20:8422", "localhost:8421", "1.2.3:8421", "1.2.3.4.5:8421",
          "256.1.1.1:8421", "01.1.1.1:8421", "[::1]:8421", "", ":8421", "1..2.3:8421"})
        EXPECT_FALSE(IsOwnHost(host, 8421)) << host;
    // The secret follows '#', and browsers do not send that part to the server. The request is a
    // plain /pair, and the page reads the secret itself.
    EXPECT_EQ(PairingAddress("192.168.1.20", 8421, "abc"), "http://192.168.1.20:8421/pair#abc");
}

TEST(PageMessage, NamesAndShapes) {
    struct Case {
        const char* text;
        bool parsed;
        PageMessage::Kind kind;
    };
    // Words are case-sensitive and separated by exactly one space, with nothing after the last.
    // Walks and turns go with down, held and up; postures, kicks and stop go with tap, and the two
    // groups do not mix. Numbers are plain digits in range: shown ends at 4294967295, the largest
    // 32-bit value, and robot takes a single digit from 1 to 4.
    const Case cases[] = {
        {"down walk-fwd", true, PageMessage::Kind::Down},
        {"held turn-left", true, PageMessage::Kind::Held},
        {"up walk-br", true, PageMessage::Kind::Up},
        {"tap stop", true, PageMessage::Kind::Tap},
        {"tap sit", true, PageMessage::Kind::Tap},
        {"tap kick-paw-left", true, PageMessage::Kind::Tap},
        {"leave", true, PageMessage::Kind::Leave},
        {"shown 4294967295", true, PageMessage::Kind::Shown},
        {"listen 1", true, PageMessage::Kind::Listen},
        {"robot 1", true, PageMessage::Kind::Robot},
        {"robot 4", true, PageMessage::Kind::Robot},
        {"down sit", false, {}},
        {"tap walk-fwd", false, {}},
        {"down", false, {}},
        {"down walk-fwd ", false, {}},
        {"down  walk-fwd", false, {}},
        {"Down walk-fwd", false, {}},
        {"down PLAY:ACTION:STOP_WALK", false, {}},
        {"tap PLAY:ACTION:STOP_WALK", false, {}},
        {"leave now", false, {}},
        {"shown 4294967296", false, {}},
        {"shown -1", false, {}},
        {"shown ", false, {}},
        {"listen 2", false, {}},
        {"robot 0", false, {}},
        {"robot 5", false, {}},
        {"robot 2x", false, {}},
        {"robot 02", false, {}},
        {"robot +2", false, {}},
        {"robot -1", false, {}},
        {"robot", false, {}},
        {"robot  2", false, {}},
        {"", false, {}},
        {"walk-fwd", false, {}},
    };
    // `kind` is compared only for texts that parse; for refused ones it is just a filler.
    for (const Case& c : cases) {
        const auto message = ParsePageMessage(c.text);
        ASSERT_EQ(message.has_value(), c.parsed) << c.text;
        if (message) {
            EXPECT_EQ(message->kind, c.kind) << c.text;
        }
    }
    EXPECT_EQ(ParsePageMessage("down walk-fl")->control.walk, WalkMotion::ForwardLeft);
    EXPECT_EQ(ParsePageMessage("tap lie")->control.posture, Posture::Lie);
    EXPECT_EQ(ParsePageMessage("tap kick-head-right")->control.kick, Kick::HeadRight);
    // Shown and robot both deliver their value through `number`.
    EXPECT_EQ(ParsePageMessage("shown 12")->number, 12u);
    EXPECT_EQ(ParsePageMessage("robot 3")->number, 3u);
    EXPECT_FALSE(ParsePageMessage(std::string(kPageMessageBytes + 1, 'a')));
}

TEST(PageStatus, OneJsonObjectWithEveryField) {
    PageStatus status;
    status.battery = 80;
    status.ball = true;
    status.link = LinkState::Live;
    status.picturesPerSecond = 4;
    status.pictureAgeMs = 120;
    // The quotes in the name check that text is escaped before it goes into the JSON.
    status.driver = "phone \"2\"";
    status.you = "phone 1";
    status.panel = "soccer";
    // The distance was never set and is written as null, so the field is present either way. The
    // rate always shows a decimal, 4 as 4.0. With no robots listed, both robot fields are left
    // out.
    EXPECT_EQ(
        PageStatusText(status),
        "{\"t\":\"status\",\"battery\":80,\"distance\":null,\"ball\":true,\"link\":\"Live\",\"fps\":4.0,"
        "\"age\":120,\"driver\":\"phone \\\"2\\\"\",\"you\":\"phone 1\",\"panel\":\"soccer\"}");
    // Robots to choose from come last, and only with more than one.
    status.robots = {"1  10.0.0.5", "2  10.0.0.6"};
    status.robot = 2;
    const std::string team = PageStatusText(status);
    EXPECT_EQ(team.substr(team.find("\"panel\"")),
              "\"panel\":\"soccer\",\"robot\":2,\"robots\":[\"1  10.0.0.5\",\"2  10.0.0.6\"]}");
    const std::uint8_t jpeg[] = {0xff, 0xd8};
    // The header is one type byte, a 32-bit number and a 64-bit double, 13 bytes in all, followed
    // by the JPEG. The number is little-endian: 0x01020304 is stored as 4, 3, 2, 1 in bytes 1 to
    // 4. The double fills bytes 5 to 12, so the picture starts at byte 13.
    const auto message = PictureMessage(0x01020304, 1.5, jpeg);
    ASSERT_EQ(message.size(), kPictureHeaderSize + 2);
    EXPECT_EQ(message[0], 'P');
    EXPECT_EQ(message[1], 4);
    EXPECT_EQ(message[4], 1);
    EXPECT_EQ(message[12], 0x3f); // 1.5 as a little-endian double ends 0x3f
    EXPECT_EQ(message[13], 0xff);
}
