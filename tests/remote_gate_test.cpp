// SPDX-License-Identifier: MIT
// The phone remote's pure core: request heads, pairing codes and sessions, who gets what over HTTP, the
// refusal limit and the page's messages.
#include "remote/HttpHead.h"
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
const TickTime kStart = TickTime() + 1000h;

std::string Head(std::string_view target, std::string_view extra = {}, std::string_view host = kHost) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + std::string(host) + "\r\n" +
           std::string(extra) + "\r\n";
}

int StatusOf(const WebRoute& route) {
    if (route.upgrade)
        return 101;
    return std::stoi(route.answer.substr(9, 3));
}

std::string CookieOf(const WebRoute& route) {
    const std::size_t at = route.answer.find("Set-Cookie: ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = route.answer.find(';', at);
    return route.answer.substr(at + 12, end - at - 12);
}

struct GateFixture {
    CPairing pairing{CountingRandom()};
    CRefusalLimit refusals;
    CRemoteGate gate{pairing, refusals, "<html>page</html>", "default-src 'none'"};

    GateFixture() { gate.SetPort(kPort); }
    WebRoute Get(std::string_view head, TickTime now = kStart, std::string_view peer = "127.0.0.1") {
        return gate.Route(peer, head, false, now);
    }
    // A paired phone's cookie header line.
    std::string Pair(TickTime now = kStart) {
        const WebRoute route = Get(Head("/pair?code=" + pairing.Code(now)), now);
        return "Cookie: " + CookieOf(route) + "\r\n";
    }
};

} // namespace

TEST(HttpHead, ParsesWhatTheRemoteReadsAndRefusesWhatIsOutOfShape) {
    const auto head = ParseHttpHead("GET /pair?code=ab HTTP/1.1\r\nhost: 1.2.3.4:1\r\nORIGIN: http://x\r\n"
                                    "Cookie: a=1; velkaro_session=zz\r\nUpgrade: WebSocket\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->path, "/pair");
    EXPECT_EQ(head->query, "code=ab");
    EXPECT_EQ(head->host, "1.2.3.4:1");
    EXPECT_EQ(head->origin, "http://x");
    EXPECT_TRUE(head->upgrade);
    EXPECT_EQ(FindPair(head->cookie, ';', "velkaro_session"), "zz");
    EXPECT_EQ(FindPair(head->query, '&', "code"), "ab");
    EXPECT_FALSE(FindPair(head->query, '&', "cod"));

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
    };
    for (const char* text : refused)
        EXPECT_FALSE(ParseHttpHead(text)) << testing::PrintToString(std::string(text));
}

TEST(Pairing, CodesAreSingleUseAndExpireAndSessionsAreForgotten) {
    CPairing pairing(CountingRandom());
    const std::string code = pairing.Code(kStart);
    EXPECT_EQ(code.size(), 2u * kPairingCodeBytes);
    EXPECT_EQ(pairing.Code(kStart + 1min), code) << "the same code until used or expired";

    EXPECT_FALSE(pairing.Pair(code.substr(1), kStart)) << "wrong length";
    std::string wrong = code;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    EXPECT_FALSE(pairing.Pair(wrong, kStart)) << "wrong code";
    const auto session = pairing.Pair(code, kStart + 1s);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->size(), 2u * kSessionBytes);
    EXPECT_EQ(pairing.PhoneOf(*session), 1);
    EXPECT_FALSE(pairing.Pair(code, kStart + 2s)) << "reused";
    const std::string next = pairing.Code(kStart + 2s);
    EXPECT_NE(next, code) << "a new pairing shows a new code";

    EXPECT_FALSE(pairing.Pair(next, kStart + 2s + kPairingLife)) << "expired";
    const std::string later = pairing.Code(kStart + 2s + kPairingLife);
    EXPECT_NE(later, next);
    const auto second = pairing.Pair(later, kStart + 2s + kPairingLife);
    ASSERT_TRUE(second);
    EXPECT_EQ(pairing.PhoneOf(*second), 2);

    pairing.Forget();
    EXPECT_FALSE(pairing.PhoneOf(*session));
    EXPECT_FALSE(pairing.PhoneOf(*second));
    EXPECT_FALSE(pairing.Pair(later, kStart + 2s + kPairingLife));
}

TEST(Pairing, NoSecretNoCode) {
    CPairing pairing([](std::span<std::uint8_t>) { return false; });
    EXPECT_EQ(pairing.Code(kStart), "");
    EXPECT_FALSE(pairing.Pair("", kStart));
}

TEST(RemoteGate, PairingSetsAStrictHttpOnlyCookieAndSendsThePhoneToThePage) {
    GateFixture f;
    const WebRoute route = f.Get(Head("/pair?code=" + f.pairing.Code(kStart)));
    EXPECT_EQ(StatusOf(route), 303);
    EXPECT_NE(route.answer.find("\r\nLocation: /\r\n"), std::string::npos);
    EXPECT_NE(route.answer.find("; HttpOnly; SameSite=Strict; Path=/\r\n"), std::string::npos);
    EXPECT_NE(route.answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_EQ(CookieOf(route).rfind("velkaro_session=", 0), 0u);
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
        {"wrong code", Head("/pair?code=00"), 403},
    };
    for (const Case& c : cases) {
        f.refusals.Forget();
        const WebRoute route = f.Get(c.head);
        EXPECT_EQ(StatusOf(route), c.status) << c.name;
        if (c.status == 101) {
            EXPECT_EQ(route.origin, "http://127.0.0.1:8431");
            EXPECT_EQ(route.tag, 1u) << "phone 1";
        }
        if (c.status == 200) {
            EXPECT_NE(route.answer.find("Content-Security-Policy: default-src 'none'\r\n"),
                      std::string::npos);
            EXPECT_NE(route.answer.find("Cache-Control: no-store\r\n"), std::string::npos);
            EXPECT_EQ(route.answer.substr(route.answer.size() - 17), "<html>page</html>");
        }
    }
    EXPECT_EQ(StatusOf(f.gate.Route("127.0.0.1", {}, true, kStart)), 431) << "head too large";
}

TEST(RemoteGate, TurningOffForgetsTheSession) {
    GateFixture f;
    const std::string cookie = f.Pair();
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie))), 200);
    f.pairing.Forget();
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie))), 403);
}

TEST(RemoteGate, MoreThanTenRefusalsAMinuteGet429ForAMinute) {
    GateFixture f;
    const std::string cookie = f.Pair();
    TickTime now = kStart;
    for (int i = 0; i < kMostRefusals; ++i, now += 1s)
        EXPECT_EQ(StatusOf(f.Get(Head("/"), now, "10.0.0.9")), 403) << i;
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now, "10.0.0.9")), 200) << "ten refusals are allowed";
    EXPECT_EQ(StatusOf(f.Get(Head("/"), now, "10.0.0.9")), 403) << "the eleventh is refused and blocks";
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now + 1s, "10.0.0.9")), 429);
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now + 1s, "10.0.0.8")), 200) << "other addresses are not";
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now + 59s, "10.0.0.9")), 429);
    EXPECT_EQ(StatusOf(f.Get(Head("/", cookie), now + 60s, "10.0.0.9")), 200) << "a minute later";

    // Refusals spread wider than a minute never block.
    TickTime slow = kStart;
    for (int i = 0; i < 3 * kMostRefusals; ++i, slow += 7s)
        EXPECT_EQ(StatusOf(f.Get(Head("/"), slow, "10.0.0.7")), 403) << i;
}

TEST(RemoteGate, OwnHostIsAnIpv4AddressWithThePort) {
    EXPECT_TRUE(IsOwnHost("192.168.1.20:8421", 8421));
    EXPECT_TRUE(IsOwnHost("0.0.0.0:8421", 8421));
    for (const char* host :
         {"192.168.1.20", "192.168.1.20:8422", "localhost:8421", "1.2.3:8421", "1.2.3.4.5:8421",
          "256.1.1.1:8421", "01.1.1.1:8421", "[::1]:8421", "", ":8421", "1..2.3:8421"})
        EXPECT_FALSE(IsOwnHost(host, 8421)) << host;
    EXPECT_EQ(PairingAddress("192.168.1.20", 8421, "abc"), "http://192.168.1.20:8421/pair?code=abc");
}

TEST(PageMessage, NamesAndShapes) {
    struct Case {
        const char* text;
        bool parsed;
        PageMessage::Kind kind;
    };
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
        {"", false, {}},
        {"walk-fwd", false, {}},
    };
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
    EXPECT_EQ(ParsePageMessage("shown 12")->number, 12u);
    EXPECT_FALSE(ParsePageMessage(std::string(kPageMessageBytes + 1, 'a')));
}

TEST(PageStatus, OneJsonObjectWithEveryField) {
    PageStatus status;
    status.battery = 80;
    status.ball = true;
    status.link = LinkState::Live;
    status.picturesPerSecond = 4;
    status.pictureAgeMs = 120;
    status.driver = "phone \"2\"";
    status.you = "phone 1";
    status.panel = "soccer";
    EXPECT_EQ(
        PageStatusText(status),
        "{\"t\":\"status\",\"battery\":80,\"distance\":null,\"ball\":true,\"link\":\"Live\",\"fps\":4.0,"
        "\"age\":120,\"driver\":\"phone \\\"2\\\"\",\"you\":\"phone 1\",\"panel\":\"soccer\"}");
    const std::uint8_t jpeg[] = {0xff, 0xd8};
    const auto message = PictureMessage(0x01020304, 1.5, jpeg);
    ASSERT_EQ(message.size(), kPictureHeaderSize + 2);
    EXPECT_EQ(message[0], 'P');
    EXPECT_EQ(message[1], 4);
    EXPECT_EQ(message[4], 1);
    EXPECT_EQ(message[12], 0x3f); // 1.5 as a little-endian double ends 0x3f
    EXPECT_EQ(message[13], 0xff);
}
