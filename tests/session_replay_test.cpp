// SPDX-License-Identifier: MIT
// A session recorded through the link against velkaro-sim and served again by velkaro-sim --replay: the
// same requests get the same bytes, tick for tick, faults included; requests the session never saw get the
// stand-in robot's usual answer; --info says what the file holds.
#include "link/LinkSocket.h"
#include "session/SessionRecorder.h"
#include "session/SessionTopics.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kTicks = 12;

// What one tick of a panel asks, and what came back.
struct Tick {
    bool frame = false;
    std::array<std::uint8_t, kCameraFrameSize> picture{};
    bool map = false;
    std::array<std::uint8_t, kColorMapSize> colors{};
    int audio = 0;
    std::array<std::uint8_t, kAudioFrameSize * kMostAudioFrames> sound{};
    int battery = 0;
    bool block = false;
    std::array<std::uint8_t, 12> telemetry{};
    bool hungUp = false;
};

struct Robot {
    CLinkSocket telemetry;
    CLinkSocket command;
};

bool Connect(Robot& robot, const SimProcess& sim) {
    const RobotAddress address = sim.Address();
    return robot.telemetry.Hello(address) && robot.command.Connect(address, kCommandPort) &&
           robot.command.VersionIsRecent() &&
           robot.command.SetupTelemetryArray(25, "Wait;Batt_Rest;Batt_Temp;Body_Temp;Distance;Pink_Ball", 12);
}

std::vector<Tick> RunTicks(Robot& robot, int ticks) {
    std::vector<Tick> run(static_cast<std::size_t>(ticks));
    robot.telemetry.Send(&kAudioStartRequest, 1);
    for (Tick& tick : run) {
        tick.frame = robot.telemetry.GetCameraFrame(tick.picture);
        tick.map = robot.telemetry.GetColorMap(tick.colors);
        tick.audio =
            robot.telemetry.Request(kAudioRequest, tick.sound.data(), 0, static_cast<int>(tick.sound.size()));
        tick.battery = robot.command.QueryVariable("Batt_Rest");
        tick.block = robot.telemetry.ReadTelemetryBlock(25, tick.telemetry.data(), 12);
        tick.hungUp = robot.telemetry.HasHungUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return run;
}

class SessionReplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_file = std::filesystem::temp_directory_path() /
                 ("velkaro-replay-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mcap");
    }
    void TearDown() override { std::filesystem::remove(m_file); }

    // Records kTicks ticks against a stand-in robot started with args.
    std::vector<Tick> Record(std::vector<std::string> args, int ticks = kTicks) {
        return RecordInto(m_file, std::move(args), ticks);
    }
    std::vector<Tick> RecordInto(const std::filesystem::path& file, std::vector<std::string> args,
                                 int ticks) {
        SimProcess sim(std::move(args));
        CSessionRecorder recorder;
        recorder.StartFile(file, {});
        Robot robot;
        robot.telemetry.SetTap(&recorder);
        robot.command.SetTap(&recorder);
        EXPECT_TRUE(Connect(robot, sim));
        std::vector<Tick> run = RunTicks(robot, ticks);
        recorder.Stop();
        recorder.WaitIdle();
        EXPECT_EQ(recorder.Status().error, "");
        return run;
    }

    std::vector<Tick> Replay(std::vector<std::string> args, int ticks = kTicks) {
        args.insert(args.end(), {"--replay", m_file.string(), "--replay-speed", "20"});
        SimProcess sim(std::move(args));
        Robot robot;
        EXPECT_TRUE(Connect(robot, sim));
        return RunTicks(robot, ticks);
    }

    std::filesystem::path m_file;
};

TEST_F(SessionReplayTest, TheReplayGivesTheSameBytesTickForTick) {
    const std::vector<Tick> live = Record({});
    HandToReferenceReader(m_file, "replay-live");
    const std::vector<Tick> replayed = Replay({"--test-card"});
    ASSERT_EQ(replayed.size(), live.size());
    int frames = 0;
    for (std::size_t k = 0; k < live.size(); ++k) {
        SCOPED_TRACE("tick " + std::to_string(k));
        ASSERT_EQ(replayed[k].frame, live[k].frame);
        EXPECT_EQ(replayed[k].picture, live[k].picture);
        EXPECT_EQ(replayed[k].map, live[k].map);
        EXPECT_EQ(replayed[k].colors, live[k].colors);
        EXPECT_EQ(replayed[k].audio, live[k].audio);
        EXPECT_EQ(replayed[k].sound, live[k].sound);
        EXPECT_EQ(replayed[k].battery, live[k].battery);
        EXPECT_EQ(replayed[k].block, live[k].block);
        EXPECT_EQ(replayed[k].telemetry, live[k].telemetry);
        frames += live[k].frame ? 1 : 0;
    }
    EXPECT_EQ(frames, kTicks);
    // The replay's pictures are the session's, not the test card it was started with.
    EXPECT_NE(live[0].picture, live[kTicks - 1].picture);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    ReplyEnd end; // of the camera frame's reply
};

TEST_F(SessionReplayTest, ARecordedFaultIsReplayedAsItWas) {
    const FaultCase cases[] = {
        {"cut reply", {"--cut-reply", "100"}, ReplyEnd::TimedOut},
        {"hang-up", {"--close-on", "$"}, ReplyEnd::HungUp},
    };
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.name);
        const std::vector<Tick> live = Record(fault.args, 1);
        ASSERT_FALSE(live[0].frame);
        // The replay, recorded in its turn, must hold the same replies, ends included.
        const auto again = std::filesystem::path(m_file.string() + ".again.mcap");
        const std::vector<Tick> replayed =
            RecordInto(again, {"--replay", m_file.string(), "--replay-speed", "20"}, 1);
        const ReadSession first = ReadSessionFile(m_file), second = ReadSessionFile(again);
        std::filesystem::remove(again);
        EXPECT_FALSE(replayed[0].frame);
        EXPECT_EQ(replayed[0].hungUp, live[0].hungUp);
        const auto frames = first.On(session::kCameraTopic), framesAgain = second.On(session::kCameraTopic);
        ASSERT_FALSE(frames.empty());
        ASSERT_EQ(framesAgain.size(), frames.size());
        EXPECT_EQ(frames[0]->data[session::kRawEndOffset], static_cast<std::uint8_t>(fault.end));
        for (std::size_t k = 0; k < frames.size(); ++k)
            EXPECT_EQ(framesAgain[k]->data, frames[k]->data);
    }
}

TEST_F(SessionReplayTest, ARequestTheSessionNeverSawGetsTheUsualAnswer) {
    const std::vector<Tick> live = Record({"--var", "Batt_Rest=55"});
    ASSERT_EQ(live[0].battery, 55);
    SimProcess sim({"--replay", m_file.string(), "--replay-speed", "50", "--var", "Batt_Rest=99", "--var",
                    "Distance=1234"});
    Robot robot;
    ASSERT_TRUE(Connect(robot, sim));
    EXPECT_EQ(robot.command.QueryVariable("Batt_Rest"), 55);  // as recorded
    EXPECT_EQ(robot.command.QueryVariable("Distance"), 1234); // never asked while recording
}

TEST_F(SessionReplayTest, InfoSaysWhatTheFileHolds) {
    Record({});
    const std::string command = std::string(VELKARO_SIM_PATH) + " --replay " + m_file.string() + " --info";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_NE(out.find("(complete)"), std::string::npos) << out;
    EXPECT_NE(out.find("Duration: "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(session::kCameraTopic)), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(kTicks) + " messages"), std::string::npos) << out;
    EXPECT_NE(out.find("velkaro_version="), std::string::npos) << out;
}

} // namespace
