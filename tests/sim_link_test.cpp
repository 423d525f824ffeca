// SPDX-License-Identifier: MIT
// velkaro-sim's slow telemetry link: replies paced by rate and delay, set on the command line or by
// "SIM:LINK:..." while it runs, and a command connection that answers at once while a reply is paced.
#include "sim/CommandText.h"
#include "sim/Options.h"
#include "tests/support/SimClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <variant>

using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kTelemetry = 21001;
constexpr std::uint16_t kCommand = 21002;
constexpr std::size_t kFramePayload = 31700;
constexpr std::size_t kFrameReply = 4 + kFramePayload; // with its length field
// Beyond the link's own time: starting the request, a loaded machine, a sanitizer.
constexpr auto kSlack = 1500ms;

struct PaceCase {
    const char* name;
    std::vector<std::string> args;
    std::string command; // sent while it runs; empty for none
    int kilobytesPerSecond;
    int delayMs;
};

// The least time a link of this rate and delay needs for a whole camera frame reply.
std::chrono::nanoseconds LinkTime(const PaceCase& c) {
    std::chrono::nanoseconds time = std::chrono::milliseconds(c.delayMs);
    if (c.kilobytesPerSecond > 0)
        time +=
            std::chrono::nanoseconds(static_cast<long long>(kFrameReply) * 1'000'000 / c.kilobytesPerSecond);
    return time;
}

} // namespace

TEST(SimLink, PacedFrameArrivesWithinTheLinksTime) {
    const PaceCase cases[] = {
        {"options", {"--link-rate", "100", "--link-delay", "50"}, "", 100, 50},
        {"command", {}, "SIM:LINK:100:50", 100, 50},
        {"delay only", {"--link-delay", "300"}, "", 0, 300},
        {"rate only", {}, "SIM:LINK:200:0", 200, 0},
    };
    for (const PaceCase& c : cases) {
        SimProcess sim(c.args);
        SimClient command(sim.Address(), kCommand);
        if (!c.command.empty()) {
            ASSERT_TRUE(command.SendText(c.command)) << c.name;
            ASSERT_TRUE(command.Query("Wait")) << c.name; // a round trip: the pace is on
        }
        SimClient telemetry(sim.Address(), kTelemetry);
        const auto asked = std::chrono::steady_clock::now();
        const auto frame = telemetry.Framed('$');
        const auto took = std::chrono::steady_clock::now() - asked;
        ASSERT_TRUE(frame) << c.name;
        EXPECT_EQ(frame->size(), kFramePayload) << c.name;
        // The floor of each segment's time may lose a nanosecond each.
        EXPECT_GE(took, LinkTime(c) - 1ms) << c.name;
        EXPECT_LE(took, LinkTime(c) + kSlack) << c.name;
    }
}

TEST(SimLink, CommandsAnswerAtOnceWhileAReplyIsPacedAndOffSendsTheRest) {
    // A kilobyte a second: the frame reply would take half a minute.
    SimProcess sim({"--link-rate", "1"});
    SimClient telemetry(sim.Address(), kTelemetry);
    SimClient command(sim.Address(), kCommand);
    ASSERT_TRUE(telemetry.Send(std::vector<std::uint8_t>{'$'}));
    EXPECT_EQ(command.Query("KV_Version"), "251");
    std::vector<std::uint8_t> reply = telemetry.ReadAvailable(100ms);
    EXPECT_LT(reply.size(), kFrameReply);

    ASSERT_TRUE(command.SendText("SIM:LINK:OFF"));
    const auto rest = telemetry.Read(kFrameReply - reply.size());
    ASSERT_TRUE(rest) << "the rest of the reply did not come at full speed";
    reply.insert(reply.end(), rest->begin(), rest->end());
    EXPECT_EQ(reply[0] | reply[1] << 8 | reply[2] << 16 | reply[3] << 24, static_cast<int>(kFramePayload));
    // Unpaced, the next reply comes as before.
    EXPECT_EQ(telemetry.Framed('$').value_or(std::vector<std::uint8_t>{}).size(), kFramePayload);
}

TEST(SimLink, LinkTextsAndOptionsAreCheckedAsRows) {
    struct Text {
        const char* text;
        bool accepted;
        int kilobytesPerSecond;
        int delayMs;
    };
    const Text texts[] = {
        {"SIM:LINK:150:30", true, 150, 30}, {"SIM:LINK:OFF", true, 0, 0},
        {"SIM:LINK:0:0", true, 0, 0},       {"SIM:LINK:1000000:60000", true, 1000000, 60000},
        {"SIM:LINK:", false, 0, 0},         {"SIM:LINK:150", false, 0, 0},
        {"SIM:LINK:-1:0", false, 0, 0},     {"SIM:LINK:1000001:0", false, 0, 0},
        {"SIM:LINK:10:60001", false, 0, 0}, {"SIM:LINK:10:20:30", false, 0, 0},
        {"SIM:LINK:fast:0", false, 0, 0},   {"SIM:LINK:off", false, 0, 0},
    };
    for (const Text& t : texts) {
        const sim::Command command = sim::ParseCommand(t.text);
        const auto* link = std::get_if<sim::LinkCommand>(&command);
        ASSERT_EQ(link != nullptr, t.accepted) << t.text;
        if (link != nullptr) {
            EXPECT_EQ(link->pace.kilobytesPerSecond, t.kilobytesPerSecond) << t.text;
            EXPECT_EQ(link->pace.delayMs, t.delayMs) << t.text;
        }
    }

    const sim::ParseResult paced = sim::ParseOptions({"--link-rate", "600", "--link-delay", "10"});
    ASSERT_TRUE(paced.options);
    EXPECT_EQ(paced.options->linkRate, 600);
    EXPECT_EQ(paced.options->linkDelay, 10);
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"--link-rate", "1000001"},
                                                    {"--link-rate", "-5"},
                                                    {"--link-delay", "60001"},
                                                    {"--link-delay"}})
        EXPECT_FALSE(sim::ParseOptions(refused).options) << refused[0];
}
