// SPDX-License-Identifier: MIT
// The link's byte primitives, handshakes and variable queries against a scripted robot on loopback.
#include "link/LinkSocket.h"
#include "tests/support/ScriptedPeer.h"

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs a CLinkSocket over loopback TCP against a peer that plays a script of expected bytes,
// replies, pauses and hang-ups while the test goes on. A test usually queues the script first,
// since the link call that follows blocks until the answer, a hang-up or a deadline ends it.
// Results are judged by return value, by whether the link is still open, by the bytes the peer
// received and by elapsed time. Where the outcome depends on the peer having finished,
// WaitUntilDone comes before the check, sometimes with a short sleep so that loopback delivers
// what was sent.
std::vector<std::uint8_t> HelloReply(std::uint8_t major = 2, std::uint8_t minor = 52,
                                     std::uint8_t stick = 0) {
    // Twelve bytes: the magic in 0 to 6, its zero in 7, major in 8, minor in 9, the stick kind in
    // 10 and a closing zero.
    return {'K', 'o', 'v', 'a', 'l', 'i', 'n', 0, major, minor, stick, 0};
}

// The steady clock keeps a change of the system time from upsetting the bounds the tests put on
// waits.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Connected {
    // The peer is declared before the link, so it is listening by the time this body connects, and
    // the link is destroyed first. A failed connection is noted without ending the test, because a
    // fatal assertion cannot return from a constructor.
    explicit Connected(std::uint16_t port) : peer(port) { EXPECT_TRUE(link.Connect(peer.Address(), port)); }
    ScriptedPeer peer;
    CLinkSocket link;
};

} // namespace

TEST(LinkSocket, ClosedLinkFailsEveryOperationAtOnce) {
    CLinkSocket link;
    std::uint8_t byte = 0;
    EXPECT_FALSE(link.Send(&byte, 1));
    EXPECT_FALSE(link.ReadExact(&byte, 1));
    // Zero bytes are complete before a socket is needed, so this read succeeds even on a closed
    // link.
    EXPECT_TRUE(link.ReadExact(&byte, 0));
    link.Drain();
    link.Close();
    // The second Close checks that closing is repeatable.
    link.Close();
    EXPECT_FALSE(link.IsOpen());
}

TEST(LinkSocket, ConnectToNobodyReportsWhy) {
    CLinkSocket link;
    char why[kErrorTextSize] = {};
    ScriptedPeer unused(kTelemetryPort); // owns an address nobody listens on port 21002 of
    // The address exists but has no listener on the command port, so the attempt fails and the
    // reason lands in the caller's buffer.
    EXPECT_FALSE(link.Connect(unused.Address(), kCommandPort, why));
    EXPECT_STREQ(why, "connect failed - AIBO not found");
    EXPECT_FALSE(link.IsOpen());
}

TEST(LinkSocket, ReadExactCollectsBytesThatArriveInPieces) {
    Connected c(kTelemetryPort);
    // The pauses keep the pieces of 3, 2 and 3 bytes from arriving together, so a single receive
    // would return just "abc"; the read has to go on until it has 8.
    c.peer.Reply("abc").Pause(100ms).Reply("de").Pause(100ms).Reply("fgh");
    char buffer[8] = {};
    EXPECT_TRUE(c.link.ReadExact(buffer, 8));
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
}

TEST(LinkSocket, ReadExactGivesUpBetweenOneAndTwoSecondsWhenThePeerGoesSilent) {
    Connected c(kTelemetryPort);
    // Ten of the twelve bytes come at once, and the read then waits for two that never do.
    c.peer.Reply(std::vector<std::uint8_t>(10, 7));
    std::uint8_t buffer[12] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.link.ReadExact(buffer, 12));
    const double waited = SecondsSince(start);
    // The lower bound shows that the link waited for the missing bytes instead of returning with a
    // short count.
    EXPECT_GE(waited, 1.0);
    EXPECT_LE(waited, 2.0);
    EXPECT_EQ(buffer[9], 7); // what arrived stays in the caller's buffer
}

TEST(LinkSocket, ReadExactFailsAtOnceWhenThePeerCloses) {
    Connected c(kTelemetryPort);
    c.peer.Reply("ab").CloseConnection();
    // The close must already have happened, or the time measured below would include the peer's
    // own work.
    ASSERT_TRUE(c.peer.WaitUntilDone());
    std::uint8_t buffer[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.link.ReadExact(buffer, 4));
    // Half a second is well under the one second a silent peer costs, so passing means the close
    // was seen and no deadline ran out.
    EXPECT_LT(SecondsSince(start), 0.5);
    c.link.Drain(); // ends at once on a closed peer
    EXPECT_FALSE(c.link.ReadExact(buffer, 1));
}

TEST(LinkSocket, DrainDiscardsWhatHasArrivedWithoutWaiting) {
    Connected c(kTelemetryPort);
    c.peer.Reply("leftover");
    ASSERT_TRUE(c.peer.WaitUntilDone());
    // A finished script means the bytes were sent, not that they have arrived. If Drain ran too
    // early, the read below would get the 'l' of "leftover" instead of 'x'.
    std::this_thread::sleep_for(50ms);
    c.link.Drain();
    c.peer.Reply("x");
    char byte = 0;
    EXPECT_TRUE(c.link.ReadExact(&byte, 1));
    EXPECT_EQ(byte, 'x');
}

TEST(LinkSocket, ReadStringCutsAtTheLimitAndLeavesTheRest) {
    Connected c(kCommandPort);
    c.peer.Reply(TextBytes("abcdef"));
    char buffer[4];
    // The limit counts the terminator: 4 leaves room for "abc" and a zero, and "def" with its own
    // zero stays in the stream for the next read.
    EXPECT_TRUE(c.link.ReadString(buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    char rest[8];
    EXPECT_TRUE(c.link.ReadString(rest, 8));
    EXPECT_STREQ(rest, "def");
    char none[2] = {'z', 'z'};
    // A limit of 1 has room for the terminator alone. Nothing is left in the stream by now, so
    // success also shows that no byte was waited for.
    EXPECT_TRUE(c.link.ReadString(none, 1));
    EXPECT_STREQ(none, "");
}

TEST(LinkSocket, SendTextSendsTheTerminatingZero) {
    Connected c(kCommandPort);
    EXPECT_TRUE(c.link.SendText("PLAY:ACTION:STAND"));
    // The text has 17 characters, and the eighteenth byte is the zero that ends it on the wire.
    c.peer.Expect(18);
    ASSERT_TRUE(c.peer.WaitUntilDone());
    EXPECT_EQ(c.peer.Received(), TextBytes("PLAY:ACTION:STAND"));
}

struct HelloCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    // Expected both as the result of Hello and as the open state afterwards: a refused reply must
    // not leave a connection behind.
    bool accepted;
};

class HelloReplies : public testing::TestWithParam<HelloCase> {};

TEST_P(HelloReplies, AreCheckedAndAFailureClosesTheLink) {
    ScriptedPeer peer(kTelemetryPort);
    // The reply is held back until the one-byte request has come, so a Hello that sent nothing
    // would run into its deadline.
    peer.Expect(1).Reply(GetParam().reply);
    CLinkSocket link;
    EXPECT_EQ(link.Hello(peer.Address()), GetParam().accepted);
    EXPECT_EQ(link.IsOpen(), GetParam().accepted);
    EXPECT_EQ(peer.Received(), std::vector<std::uint8_t>{0x20});
}

// Minor versions pass from 51 up to the largest byte value, while 50 fails and major 3 fails even
// with a good minor. The magic is compared with its case and its zero: '!' in byte 7 is enough to
// refuse it.
INSTANTIATE_TEST_SUITE_P(
    LinkSocket, HelloReplies,
    testing::Values(
        HelloCase{"Minor51", HelloReply(2, 51), true}, HelloCase{"Minor255", HelloReply(2, 255), true},
        HelloCase{"Minor50", HelloReply(2, 50), false}, HelloCase{"Major3", HelloReply(3, 52), false},
        HelloCase{"StickKindIsNotHellos", HelloReply(2, 52, 1), true},
        HelloCase{"MagicWithoutZero", {'K', 'o', 'v', 'a', 'l', 'i', 'n', '!', 2, 52, 0, 0}, false},
        HelloCase{"LowerCaseMagic", {'k', 'o', 'v', 'a', 'l', 'i', 'n', 0, 2, 52, 0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkSocket, HelloCutShortFailsWithinTheReadBound) {
    ScriptedPeer peer(kTelemetryPort);
    std::vector<std::uint8_t> reply = HelloReply();
    // The ten bytes kept already hold a good magic and version, so the failure can come only from
    // the two missing at the end.
    reply.resize(10);
    peer.Expect(1).Reply(reply);
    CLinkSocket link;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Hello(peer.Address()));
    EXPECT_LE(SecondsSince(start), 2.0);
    EXPECT_FALSE(link.IsOpen());
}

TEST(LinkSocket, PingHandsTheWholeReplyOverAndLooksOnlyAtTheMagic) {
    Connected c(kTelemetryPort);
    // Hello would refuse major 9, but Ping passes it on, leaving the version and stick kind for
    // the caller to judge.
    c.peer.Expect(1).Reply(HelloReply(9, 1, 1));
    std::array<std::uint8_t, kHelloReplyLength> reply{};
    EXPECT_TRUE(c.link.Ping(reply));
    EXPECT_EQ(reply[kStickKindOffset], 1);
    EXPECT_EQ(reply[8], 9);

    // The length is right and the magic wrong, so the content is what fails here, not a deadline.
    c.peer.Expect(1).Reply(std::vector<std::uint8_t>(12, 'K'));
    EXPECT_FALSE(c.link.Ping(reply));
    EXPECT_TRUE(c.link.IsOpen()); // a ping never closes
}

struct QueryCase {
    const char* name;
    // Sent as a text of its own, with its own zero, ahead of the value.
    std::string echo;
    std::string value;
    int expected;
};

class VariableQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(VariableQueries, ConvertTheValueAfterAMatchingEcho) {
    Connected c(kCommandPort);
    const std::string query = "PRINT:%d:KV_Version";
    // The "%d" travels literally as part of the query; the extra byte is the terminating zero, 20
    // bytes in all.
    c.peer.Expect(query.size() + 1).Reply(TextBytes(GetParam().echo)).Reply(TextBytes(GetParam().value));
    EXPECT_EQ(c.link.QueryVariable("KV_Version"), GetParam().expected);
    ASSERT_TRUE(c.peer.WaitUntilDone());
    EXPECT_EQ(c.peer.Received(), TextBytes(query));
}

// The echo needs to begin with the query and may go on after it; one character less gives -1. The
// value is read as a leading decimal number, 0 if there is none, and cut to a signed 16-bit
// result: 40000 becomes -25536 and 65537 becomes 1.
INSTANTIATE_TEST_SUITE_P(LinkSocket, VariableQueries,
                         testing::Values(QueryCase{"Plain", "PRINT:%d:KV_Version", "251", 251},
                                         QueryCase{"EchoMayGoOn", "PRINT:%d:KV_Version = ", "251", 251},
                                         QueryCase{"EchoOneShort", "PRINT:%d:KV_Versio", "251", -1},
                                         QueryCase{"Negative", "PRINT:%d:KV_Version", "-7", -7},
                                         QueryCase{"NotANumber", "PRINT:%d:KV_Version", "abc", 0},
                                         QueryCase{"TrailingText", "PRINT:%d:KV_Version", "42mm", 42},
                                         QueryCase{"LeadingBlanks", "PRINT:%d:KV_Version", "  +17", 17},
                                         QueryCase{"Low16BitsOnly", "PRINT:%d:KV_Version", "40000",
                                                   40000 - 65536},
                                         QueryCase{"Wraps", "PRINT:%d:KV_Version", "65537", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkSocket, AnAnswerLongerThan127CharactersIsCutAndItsRestDrainedNextTime) {
    Connected c(kCommandPort);
    // 132 characters: the first 127 are a 1 and 126 zeros, and "99999" is what the first query
    // leaves unread.
    const std::string longValue = "1" + std::string(126, '0') + "99999";
    c.peer.Expect(20).Reply(TextBytes("PRINT:%d:KV_Version")).Reply(TextBytes(longValue));
    // 127 characters of "1000..." keep only the low 16 bits of that number.
    std::uint32_t low = 1;
    // Unsigned arithmetic wraps at 32 bits and so keeps the low 16 bits exact. Each factor of 10
    // brings a factor of 2, so the result is 0 long before the loop ends.
    for (int i = 0; i < 126; ++i)
        low *= 10u;
    EXPECT_EQ(c.link.QueryVariable("KV_Version"), static_cast<std::int16_t>(static_cast<std::uint16_t>(low)));
    ASSERT_TRUE(c.peer.WaitUntilDone());
    // The unread rest must have arrived before the next query drains the link; a later arrival
    // would be taken for the echo and fail the match.
    std::this_thread::sleep_for(50ms);
    c.peer.Expect(20).Reply(TextBytes("PRINT:%d:KV_Version")).Reply(TextBytes("251"));
    EXPECT_EQ(c.link.QueryVariable("KV_Version"), 251);
}

struct VersionCase {
    const char* value;
    bool accepted;
};

class VersionChecks : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionChecks, AcceptFrom251AndCloseOtherwise) {
    ScriptedPeer peer(kCommandPort);
    peer.Expect(20).Reply(TextBytes("PRINT:%d:KV_Version")).Reply(TextBytes(GetParam().value));
    CLinkSocket link;
    EXPECT_EQ(link.CheckVersion(peer.Address()), GetParam().accepted);
    EXPECT_EQ(link.IsOpen(), GetParam().accepted);
}

// 65787 less 65536 is 251, so it passes like 251 itself, and -1 is refused although it is also
// what a failed query returns.
INSTANTIATE_TEST_SUITE_P(LinkSocket, VersionChecks,
                         testing::Values(VersionCase{"250", false}, VersionCase{"251", true},
                                         VersionCase{"32767", true}, VersionCase{"-1", false},
                                         VersionCase{"65787", true} /* 251 in the low 16 bits */),
                         NameFrom<&VersionCase::value>());

TEST(LinkSocket, VersionCheckWithASilentRobotFailsAndCloses) {
    ScriptedPeer peer(kCommandPort);
    CLinkSocket link;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.CheckVersion(peer.Address()));
    // Half a second on top of the two seconds allowed for a read that gets no answer.
    EXPECT_LE(SecondsSince(start), 0.5 + 2.0);
    EXPECT_FALSE(link.IsOpen());
}

TEST(LinkSocket, DrainGivesUpOnARobotThatNeverStopsSending) {
    ScriptedPeer peer(kTelemetryPort);
    CLinkSocket link;
    ASSERT_TRUE(link.Connect(peer.Address(), kTelemetryPort));
    // Far more than can be drained: the flood goes on while Drain runs.
    for (int i = 0; i < 400; ++i)
        peer.Reply(std::vector<std::uint8_t>(1 << 20, 0x55));
    // Gives the flood time to fill the receive buffer, so that Drain starts with data waiting.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    link.Drain();
    EXPECT_LE(SecondsSince(start), 2.0);
}

// --- A peer that hangs up ---------------------------------------------------------------------------------

namespace {

// The first and last kinds end the connection the same way; they differ in whether a read or a
// send is the first to notice.
enum class HangUp { EndOfStream, Reset, SendAfterTheEnd };

struct HangUpCase {
    const char* name;
    HangUp how;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const HangUpCase& c, std::ostream* out) {
    *out << c.name;
}

class LinkHangUp : public testing::TestWithParam<HangUpCase> {};

} // namespace

TEST_P(LinkHangUp, IsNotedAndEveryLaterOperationFailsAtOnce) {
    Connected c(kTelemetryPort);
    EXPECT_FALSE(c.link.HasHungUp());
    if (GetParam().how == HangUp::Reset)
        c.peer.ResetConnection();
    else
        c.peer.CloseConnection();
    ASSERT_TRUE(c.peer.WaitUntilDone());
    // Lets the end or the reset reach the link's socket before the first operation looks for it.
    std::this_thread::sleep_for(20ms);

    std::uint8_t byte = 0;
    switch (GetParam().how) {
    case HangUp::EndOfStream:
        EXPECT_FALSE(c.link.ReadExact(&byte, 1));
        break;
    case HangUp::Reset:
        // Drain returns nothing, so the note checked after the switch is the one sign that it met
        // the reset.
        c.link.Drain();
        break;
    case HangUp::SendAfterTheEnd:
        // Only a send: it fails, instead of going into a connection whose peer is gone.
        EXPECT_FALSE(c.link.Send(&byte, 1));
        break;
    }
    EXPECT_TRUE(c.link.HasHungUp());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.link.ReadExact(&byte, 1));
    EXPECT_FALSE(c.link.Send(&byte, 1));
    EXPECT_EQ(c.link.QueryVariable("Batt_Rest"), -1);
    std::array<std::uint8_t, kCameraFrameSize> frame;
    EXPECT_FALSE(c.link.GetCameraFrame(frame));
    // Four operations within a tenth of a second: none of them waited for a deadline.
    EXPECT_LT(SecondsSince(start), 0.1);
    EXPECT_TRUE(c.link.IsOpen()); // noted, not closed: only a reconnection replaces it
    c.link.Close();
    // Closing clears the note, so a later connection does not start out as hung up.
    EXPECT_FALSE(c.link.HasHungUp());
}

INSTANTIATE_TEST_SUITE_P(LinkSocket, LinkHangUp,
                         testing::Values(HangUpCase{"EndOfStream", HangUp::EndOfStream},
                                         HangUpCase{"Reset", HangUp::Reset},
                                         HangUpCase{"SendAfterTheEnd", HangUp::SendAfterTheEnd}),
                         [](const testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

TEST(LinkSocket, CheckHangUpSeesAPeerThatHungUpWithoutReadingOrWaiting) {
    Connected closing(kCommandPort);
    Connected resetting(kTelemetryPort);
    // The unread answer lies in front of the end of the stream, so looking at the next byte alone
    // would still show a live connection.
    closing.peer.Reply(TextBytes("an answer nobody read")).CloseConnection();
    resetting.peer.ResetConnection();
    ASSERT_TRUE(closing.peer.WaitUntilDone());
    ASSERT_TRUE(resetting.peer.WaitUntilDone());
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(closing.link.CheckHangUp());
    EXPECT_TRUE(resetting.link.CheckHangUp());
}

TEST(LinkSocket, ASilentPeerIsNotAHangUp) {
    Connected c(kTelemetryPort);
    EXPECT_FALSE(c.link.CheckHangUp());
    std::uint8_t buffer[4];
    // A deadline that passes is a failed read but no sign that the peer has gone, so the link must
    // not note one.
    EXPECT_FALSE(c.link.ReadExact(buffer, 4)); // after the read deadline
    EXPECT_FALSE(c.link.HasHungUp());
    EXPECT_FALSE(c.link.CheckHangUp());
}

// --- Holds: a trickling robot, and Connect on an open link -------------------------------------------------

namespace {

// Sends the text and its NUL one byte at a time, a pause before each byte.
void Trickle(ScriptedPeer& peer, std::string_view text, std::chrono::milliseconds pause) {
    for (const std::uint8_t byte : TextBytes(text))
        peer.Pause(pause).Reply(std::vector<std::uint8_t>{byte});
}

} // namespace

TEST(LinkSocket, ATrickledAnswerTextFailsWithinOneReadDeadline) {
    Connected c(kCommandPort);
    Trickle(c.peer, "PRINT:%d:KV_Version", 100ms); // 2 s in all, each byte well inside a deadline
    char buffer[kAnswerTextLimit];
    const auto start = std::chrono::steady_clock::now();
    // The deadline covers the text as a whole. If it started afresh with each byte, this read
    // would succeed after 2 s.
    EXPECT_FALSE(c.link.ReadString(buffer, kAnswerTextLimit));
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 1.0);
    EXPECT_LE(waited, 2.0);
}

TEST(LinkSocket, AQueryAgainstATricklingRobotEndsWithinTwoReadDeadlines) {
    Connected c(kCommandPort);
    c.peer.Expect(20);
    Trickle(c.peer, "PRINT:%d:KV_Version", 50ms);  // complete after 1 s: accepted
    // 101 bytes with their zero, 100 ms apart, would take about 10 s.
    Trickle(c.peer, std::string(100, '1'), 100ms); // never complete in time
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.link.QueryVariable("KV_Version"), -1);
    // About 1 s for the echo and at most 2 s for the value, with half a second to spare.
    EXPECT_LE(SecondsSince(start), 3.5);
}

TEST(LinkSocket, ConnectOnAnOpenLinkClosesTheOldConnection) {
    ScriptedPeer first(kTelemetryPort);
    ScriptedPeer second(kTelemetryPort);
    CLinkSocket link;
    ASSERT_TRUE(link.Connect(first.Address(), kTelemetryPort));
    // If the old connection stayed open, this step would keep waiting and the 2 s wait below would
    // fail.
    first.Expect(1); // ends when the link hangs up, with nothing received
    ASSERT_TRUE(link.Connect(second.Address(), kTelemetryPort));
    EXPECT_TRUE(first.WaitUntilDone(std::chrono::seconds(2)));
    EXPECT_TRUE(first.Received().empty());

    // The byte sent next must reach the new peer, which shows that the link really changed over.
    second.Expect(1);
    EXPECT_TRUE(link.Send(&kHandshakeByte, 1));
    ASSERT_TRUE(second.WaitUntilDone());
    EXPECT_EQ(second.Received(), std::vector<std::uint8_t>{kHandshakeByte});
}
