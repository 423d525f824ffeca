// SPDX-License-Identifier: MIT
// velkaro-sim's failure modes, each through the protocol: what a faulty robot sends, and what it leaves
// out. Silence is checked over a short window, never as a timing bound.
#include "tests/support/SimClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t kTelemetry = 21001;
constexpr std::uint16_t kCommand = 21002;
constexpr std::chrono::milliseconds kQuiet{300};
const std::vector<std::uint8_t> kHello = {0x20};
const std::vector<std::uint8_t> kMagic = {'K', 'o', 'v', 'a', 'l', 'i', 'n', 0};

std::vector<std::uint8_t> First(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size()))};
}

TEST(SimFaults, ClosedPortsRefuseConnections) {
    SimProcess noTelemetry({"--fault", "no-telemetry"});
    EXPECT_FALSE(SimClient(noTelemetry.Address(), kTelemetry).Connected());
    EXPECT_EQ(SimClient(noTelemetry.Address(), kCommand).Query("KV_Version"), "251");

    SimProcess noCommand({"--fault", "no-command"});
    EXPECT_FALSE(SimClient(noCommand.Address(), kCommand).Connected());
    EXPECT_TRUE(SimClient(noCommand.Address(), kTelemetry).Connected());
}

// What the first and the second hello on one connection bring back.
struct HelloFault {
    const char* fault;
    std::size_t firstBytes;
    bool firstMagicRight;
    std::size_t secondBytes;
    bool secondMagicRight;
};

TEST(SimFaults, HelloFaults) {
    const HelloFault cases[] = {
        {"hello-bad-magic", 12, false, 12, false}, {"hello-short", 10, true, 0, false},
        {"hello-silent", 0, false, 0, false},      {"ping-bad-magic", 12, true, 12, false},
        {"ping-silent", 12, true, 0, false},
    };
    for (const HelloFault& c : cases) {
        SimProcess sim({"--fault", c.fault});
        SimClient telemetry(sim.Address(), kTelemetry);
        ASSERT_TRUE(telemetry.Send(kHello));
        auto first = telemetry.ReadAvailable(kQuiet);
        EXPECT_EQ(first.size(), c.firstBytes) << c.fault;
        EXPECT_EQ(first.size() >= 8 && First(first, 8) == kMagic, c.firstMagicRight) << c.fault;
        ASSERT_TRUE(telemetry.Send(kHello));
        auto second = telemetry.ReadAvailable(kQuiet);
        EXPECT_EQ(second.size(), c.secondBytes) << c.fault;
        EXPECT_EQ(second.size() >= 8 && First(second, 8) == kMagic, c.secondMagicRight) << c.fault;
    }
}

TEST(SimFaults, SilentCommandChannelTakesTextsButNeverAnswers) {
    SimProcess sim({"--fault", "command-silent"});
    SimClient command(sim.Address(), kCommand);
    ASSERT_TRUE(command.SendText("PRINT:%d:KV_Version"));
    ASSERT_TRUE(command.SendText("PLAY:ACTION:SIT"));
    EXPECT_TRUE(command.ReadAvailable(kQuiet).empty());
    ASSERT_TRUE(sim.WaitForCommands(2, std::chrono::seconds(3)));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"PRINT:%d:KV_Version", "PLAY:ACTION:SIT"}));
}

TEST(SimFaults, BadEchoIsShorterThanTheQuery) {
    SimProcess sim({"--fault", "bad-echo"});
    SimClient command(sim.Address(), kCommand);
    ASSERT_TRUE(command.SendText("PRINT:%d:KV_Version"));
    auto echo = command.ReadText();
    ASSERT_TRUE(echo);
    EXPECT_LT(echo->size(), std::string("PRINT:%d:KV_Version").size());
    EXPECT_EQ(command.ReadText(), "251");
}

TEST(SimFaults, FirstFramedRepliesAreEmpty) {
    SimProcess sim({"--empty-replies", "3"});
    SimClient telemetry(sim.Address(), kTelemetry);
    // The count runs over all framed requests, whatever their kind.
    EXPECT_EQ(telemetry.Framed('$'), std::vector<std::uint8_t>{});
    EXPECT_EQ(telemetry.Framed('#'), std::vector<std::uint8_t>{});
    EXPECT_EQ(telemetry.Framed('$'), std::vector<std::uint8_t>{});
    auto frame = telemetry.Framed('$');
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 31700u);
}

TEST(SimFaults, WrongFrameLengthAndMagic) {
    SimProcess wrongLength({"--wrong-length"});
    SimClient a(wrongLength.Address(), kTelemetry);
    auto frame = a.Framed('$');
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 31699u);
    EXPECT_EQ(a.Framed('#').value_or(std::vector<std::uint8_t>{}).size(), 6336u); // maps are untouched

    SimProcess wrongMagic({"--wrong-magic"});
    SimClient b(wrongMagic.Address(), kTelemetry);
    frame = b.Framed('$');
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), 31700u);
    EXPECT_EQ(First(*frame, 4), (std::vector<std::uint8_t>{0x10, 0x00, 0x01, 0x06}));
}

TEST(SimFaults, CutRepliesStopAfterKBytes) {
    SimProcess sim({"--cut-reply", "100"});
    SimClient telemetry(sim.Address(), kTelemetry);
    ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'$'}));
    auto cut = telemetry.ReadAvailable(kQuiet);
    ASSERT_EQ(cut.size(), 100u);
    EXPECT_EQ(First(cut, 8), (std::vector<std::uint8_t>{0xD4, 0x7B, 0, 0, 0x10, 0x00, 0x01, 0x05}));
    // Each reply is cut on its own; a short one is sent whole.
    ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'#'}));
    EXPECT_EQ(telemetry.ReadAvailable(kQuiet).size(), 100u);
    ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'6', 25}));
    EXPECT_EQ(telemetry.ReadAvailable(kQuiet).size(), 4u);
}

TEST(SimFaults, CloseOnRequestByte) {
    const std::pair<const char*, std::uint8_t> cases[] = {{"#", '#'}, {"0x24", '$'}, {"33", '!'}};
    for (const auto& [spelling, request] : cases) {
        SimProcess sim({"--close-on", spelling});
        SimClient telemetry(sim.Address(), kTelemetry);
        ASSERT_TRUE(telemetry.Send(kHello));
        ASSERT_TRUE(telemetry.Read(12)) << spelling;
        ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{request}));
        EXPECT_TRUE(telemetry.WaitForClose()) << spelling;
        // Only that connection goes; the robot is still there.
        SimClient again(sim.Address(), kTelemetry);
        ASSERT_TRUE(again.Send(kHello));
        EXPECT_TRUE(again.Read(12)) << spelling;
    }
}

} // namespace

// --- Reply faults switched on and off while the robot runs -------------------------------------------------

namespace {

struct ReplyFaultCase {
    const char* fault;
    std::size_t bytes;               // of the broken reply to a map request
    std::int64_t length;             // its length field; -2 when the reply is too short to hold one
    bool closes;                     // the connection closes after it
    std::size_t changedPayloadBytes; // how many bytes of the map it carries differ from the whole map's
};

constexpr std::size_t kMapReply = 4 + 6336;

const ReplyFaultCase kReplyFaultCases[] = {
    {"silent", 0, -2, false, 0},
    {"cut", kMapReply / 2, 6336, false, 0},
    {"close", kMapReply / 2, 6336, true, 0},
    {"length-minus-one", kMapReply, -1, false, 0},
    {"length-zero", 4, 0, false, 0},
    {"length-one-more", kMapReply + 1, 6337, false, 0},
    {"length-most", kMapReply, 0x7FFFFFFF, false, 0},
    {"bad-magic", kMapReply, 6336, false, 1},
};

class SimReplyFaults : public testing::TestWithParam<ReplyFaultCase> {};

std::int64_t LengthOf(const std::vector<std::uint8_t>& reply) {
    if (reply.size() < 4)
        return -2;
    return static_cast<std::int32_t>(reply[0] | reply[1] << 8 | reply[2] << 16 |
                                     static_cast<std::uint32_t>(reply[3]) << 24);
}

} // namespace

TEST_P(SimReplyFaults, BreakEveryReplyToTheirRequestUntilSwitchedOff) {
    const ReplyFaultCase& c = GetParam();
    SimProcess sim({"--still"});
    SimClient telemetry(sim.Address(), kTelemetry);
    SimClient command(sim.Address(), kCommand);
    const auto whole = telemetry.Framed('#');
    ASSERT_TRUE(whole);

    ASSERT_TRUE(command.SendText(std::string("SIM:FAULT:map:") + c.fault));
    ASSERT_TRUE(command.Query("Wait")); // a round trip: the fault is on
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'#'}));
        const std::vector<std::uint8_t> reply = telemetry.ReadAvailable(kQuiet);
        EXPECT_EQ(reply.size(), c.bytes);
        EXPECT_EQ(LengthOf(reply), c.length);
        std::size_t changed = 0;
        for (std::size_t i = 4; i < std::min(reply.size(), kMapReply); ++i)
            changed += reply[i] != (*whole)[i - 4];
        EXPECT_EQ(changed, c.changedPayloadBytes);
        if (c.closes)
            break; // ReadAvailable read up to the close
    }
    // The other requests are untouched, and switched off the map comes whole again.
    SimClient again(sim.Address(), kTelemetry);
    ASSERT_EQ(again.Framed('$').value_or(std::vector<std::uint8_t>{}).size(), 31700u);
    ASSERT_TRUE(command.SendText("SIM:FAULT:OFF"));
    ASSERT_TRUE(command.Query("Wait"));
    EXPECT_EQ(again.Framed('#'), whole);
}

INSTANTIATE_TEST_SUITE_P(SimFaults, SimReplyFaults, testing::ValuesIn(kReplyFaultCases),
                         [](const testing::TestParamInfo<ReplyFaultCase>& info) {
                             std::string name;
                             for (const char* c = info.param.fault; *c != 0; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name;
                         });

// A reply that --cut-reply has already cut short of its length field keeps its first bytes: no fault writes
// a length or magic that is not there.
TEST(SimReplyFaultsOnCutReplies, LeaveAReplyCutBeforeItsLengthAsCut) {
    SimProcess sim({"--still", "--cut-reply", "2"});
    SimClient command(sim.Address(), kCommand);
    SimClient telemetry(sim.Address(), kTelemetry);
    for (const char* fault :
         {"length-minus-one", "length-zero", "length-one-more", "length-most", "bad-magic"}) {
        ASSERT_TRUE(command.SendText(std::string("SIM:FAULT:map:") + fault));
        ASSERT_TRUE(command.Query("Wait"));
        ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'#'}));
        EXPECT_EQ(telemetry.ReadAvailable(kQuiet), (std::vector<std::uint8_t>{0xC0, 0x18})) << fault;
    }
}
