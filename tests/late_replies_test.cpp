// SPDX-License-Identifier: MIT
// A reply that comes after its request gave up is never taken for a later request's: a scripted robot that
// answers one request late (or never), for each kind of request.
#include "link/LinkSocket.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

// Later than the read deadline, so that the request gives up before its reply comes.
constexpr auto kLate = kReadDeadline + 300ms;

std::vector<std::uint8_t> HelloReply() {
    return {'K', 'o', 'v', 'a', 'l', 'i', 'n', 0, 2, 52, 0, 0};
}

std::vector<std::uint8_t> Framed(std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes = LittleEndianBytes(static_cast<std::int32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// One kind of telemetry exchange: the bytes the robot receives for it, its reply with a mark the test can
// find again, and the operation, which gives the mark of the reply it read (nothing when it failed).
struct TelemetryKind {
    const char* name;
    std::vector<std::uint8_t> request;
    std::function<std::vector<std::uint8_t>(std::uint8_t mark)> reply;
    std::function<std::optional<std::uint8_t>(CLinkSocket&)> run;
};

void PrintTo(const TelemetryKind& kind, std::ostream* out) {
    *out << kind.name;
}

std::vector<TelemetryKind> Kinds() {
    return {
        {"Picture",
         {kCameraFrameRequest},
         [](std::uint8_t mark) {
             std::vector<std::uint8_t> frame(kCameraFrameSize, 0x5A);
             const std::vector<std::uint8_t> magic =
                 LittleEndianBytes(static_cast<std::int32_t>(kCameraFrameMagic));
             std::copy(magic.begin(), magic.end(), frame.begin());
             frame[100] = mark;
             return Framed(frame);
         },
         [](CLinkSocket& link) -> std::optional<std::uint8_t> {
             std::array<std::uint8_t, kCameraFrameSize> frame{};
             if (!link.GetCameraFrame(frame))
                 return std::nullopt;
             return frame[100];
         }},
        {"ColourMap",
         {kColorMapRequest},
         [](std::uint8_t mark) {
             std::vector<std::uint8_t> map(kColorMapSize, 1);
             map[0] = mark;
             return Framed(map);
         },
         [](CLinkSocket& link) -> std::optional<std::uint8_t> {
             std::array<std::uint8_t, kColorMapSize> map{};
             if (!link.GetColorMap(map))
                 return std::nullopt;
             return map[0];
         }},
        {"Sound",
         {kAudioRequest},
         [](std::uint8_t mark) {
             std::vector<std::uint8_t> sound(2 * kAudioFrameSize, 2);
             sound[10] = mark;
             return Framed(sound);
         },
         [](CLinkSocket& link) -> std::optional<std::uint8_t> {
             std::array<std::uint8_t, kAudioReplySize> sound{};
             if (link.GetAudioFrames(sound) != 2)
                 return std::nullopt;
             return sound[10];
         }},
        {"TelemetryBlock",
         {kTelemetryBlockRequest, kTelemetryArray},
         [](std::uint8_t mark) {
             std::vector<std::uint8_t> block(kTelemetryBlockSize, 3);
             block[0] = mark;
             return Framed(block);
         },
         [](CLinkSocket& link) -> std::optional<std::uint8_t> {
             std::array<std::uint8_t, kTelemetryBlockSize> block{};
             if (!link.ReadTelemetryBlock(kTelemetryArray, block.data(), kTelemetryBlockSize))
                 return std::nullopt;
             return block[0];
         }},
    };
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class LateTelemetry : public testing::TestWithParam<TelemetryKind> {
  protected:
    LateTelemetry() : peer(kTelemetryPort) { EXPECT_TRUE(link.Connect(peer.Address(), kTelemetryPort)); }
    ScriptedPeer peer;
    CLinkSocket link;
};

// The late reply comes while the next exchange is under way: that exchange asks for a hello first, passes
// over everything up to its answer, and then reads its own reply.
TEST_P(LateTelemetry, ALateReplyIsPassedOverAndTheNextRequestReadsItsOwn) {
    const TelemetryKind& kind = GetParam();
    const std::size_t size = kind.request.size();
    peer.Expect(size).Pause(kLate).Reply(kind.reply(1)).Expect(1).Reply(HelloReply());
    peer.Expect(size).Reply(kind.reply(2)).Expect(size).Reply(kind.reply(3));
    EXPECT_EQ(kind.run(link), std::nullopt);
    EXPECT_EQ(kind.run(link), 2);
    EXPECT_EQ(kind.run(link), 3);
    ASSERT_TRUE(peer.WaitUntilDone());
    EXPECT_EQ(peer.Received(), Concat({kind.request, {kHandshakeByte}, kind.request, kind.request}));
}

// A reply cut short whose rest never comes, then a robot that answers as before.
TEST_P(LateTelemetry, AReplyCutShortIsPassedOverUpToTheHello) {
    const TelemetryKind& kind = GetParam();
    const std::size_t size = kind.request.size();
    std::vector<std::uint8_t> cut = kind.reply(1);
    cut.resize(cut.size() / 2 + 1);
    peer.Expect(size).Reply(cut).Expect(1).Reply(HelloReply()).Expect(size).Reply(kind.reply(2));
    EXPECT_EQ(kind.run(link), std::nullopt);
    EXPECT_EQ(kind.run(link), 2);
    ASSERT_TRUE(peer.WaitUntilDone());
}

// A robot that never answers one request: the stream is in step again at the hello, not one reply behind.
TEST_P(LateTelemetry, ARequestNeverAnsweredLeavesNothingBehind) {
    const TelemetryKind& kind = GetParam();
    const std::size_t size = kind.request.size();
    peer.Expect(size).Expect(1).Reply(HelloReply()).Expect(size).Reply(kind.reply(2));
    peer.Expect(size).Reply(kind.reply(3));
    EXPECT_EQ(kind.run(link), std::nullopt);
    EXPECT_EQ(kind.run(link), 2);
    EXPECT_EQ(kind.run(link), 3);
    ASSERT_TRUE(peer.WaitUntilDone());
}

// A robot frozen for longer than a deadline: the exchange that waits for the hello's answer in vain sends
// nothing of its own, so no more replies pile up behind the stalled one.
TEST_P(LateTelemetry, NothingMoreIsAskedOfAFrozenRobotUntilItAnswers) {
    const TelemetryKind& kind = GetParam();
    const std::size_t size = kind.request.size();
    // The hello goes out when the first exchange has given up; its answer comes after the second has too.
    peer.Expect(size).Expect(1).Pause(kReadDeadline + 500ms).Reply(kind.reply(1)).Reply(HelloReply());
    peer.Expect(size).Reply(kind.reply(2));
    EXPECT_EQ(kind.run(link), std::nullopt);
    EXPECT_EQ(kind.run(link), std::nullopt); // the hello's answer did not come
    EXPECT_EQ(kind.run(link), 2);
    ASSERT_TRUE(peer.WaitUntilDone());
    EXPECT_EQ(peer.Received(), Concat({kind.request, {kHandshakeByte}, kind.request}));
}

INSTANTIATE_TEST_SUITE_P(Link, LateTelemetry, testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

class LateAnswers : public testing::Test {
  protected:
    LateAnswers() : peer(kCommandPort) { EXPECT_TRUE(link.Connect(peer.Address(), kCommandPort)); }
    ScriptedPeer peer;
    CLinkSocket link;
};

std::size_t QueryBytes(const std::string& name) {
    return std::string(kQueryPrefix).size() + name.size() + 1;
}

std::vector<std::uint8_t> Answer(const std::string& name, const std::string& value) {
    return Concat({TextBytes(kQueryPrefix + name), TextBytes(value)});
}

TEST_F(LateAnswers, AnotherQuerysLateAnswerIsPassedOver) {
    peer.Expect(QueryBytes("Batt_Rest")).Pause(kLate).Reply(Answer("Batt_Rest", "87"));
    peer.Expect(QueryBytes("Distance")).Reply(Answer("Distance", "450"));
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), -1);
    EXPECT_EQ(link.QueryVariable("Distance"), 450);
    ASSERT_TRUE(peer.WaitUntilDone());
}

TEST_F(LateAnswers, TheSameQuerysLateAnswerIsPassedOverForItsOwn) {
    peer.Expect(QueryBytes("Batt_Rest")).Pause(kLate).Reply(Answer("Batt_Rest", "87"));
    peer.Expect(QueryBytes("Batt_Rest")).Reply(Answer("Batt_Rest", "86"));
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), -1);
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), 86);
    ASSERT_TRUE(peer.WaitUntilDone());
}

// A query the robot never answered: the next one of the same variable takes the only answer that comes.
TEST_F(LateAnswers, AQueryNeverAnsweredDoesNotCostTheNextItsAnswer) {
    peer.Expect(QueryBytes("Batt_Rest"));
    peer.Expect(QueryBytes("Batt_Rest")).Reply(Answer("Batt_Rest", "86"));
    peer.Expect(QueryBytes("Batt_Rest")).Reply(Answer("Batt_Rest", "85"));
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), -1);
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), 86);
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), 85);
    ASSERT_TRUE(peer.WaitUntilDone());
}

// An echo of a query that was never made stays a wrong echo.
TEST_F(LateAnswers, AnEchoOfAQueryNeverMadeIsStillAWrongEcho) {
    peer.Expect(QueryBytes("Distance")).Reply(Answer("Pink_Ball", "1"));
    EXPECT_EQ(link.QueryVariable("Distance"), -1);
    ASSERT_TRUE(peer.WaitUntilDone());
}

} // namespace
