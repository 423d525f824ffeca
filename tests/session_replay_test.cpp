// SPDX-License-Identifier: MIT
// A session recorded through the link against velkaro-sim and served again by velkaro-sim --replay: the
// same requests get the same bytes, tick for tick, faults included; requests the session never saw get the
// stand-in robot's usual answer; --info says what the file holds.
#include "link/LinkSocket.h"
#include "session/McapWriter.h"
#include "session/SessionRecorder.h"
#include "session/SessionTopics.h"
#include "sim/Replay.h"
#include "tests/support/CraftedMcap.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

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
        // At speed 1 the replay is byte for byte, tick for tick.
        args.insert(args.end(), {"--replay", m_file.string(), "--replay-speed", "1"});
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

// velkaro-sim with args; its exit status and what it printed on both streams.
std::pair<int, std::string> RunSim(const std::string& args) {
    FILE* pipe = ::popen((std::string(VELKARO_SIM_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return {-1, ""};
    std::string out;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
        out += buffer.data();
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class CraftedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("velkaro-crafted-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

// Log times out of order count from the earliest to the latest, and the file's texts reach the terminal
// with their control characters escaped.
TEST_F(CraftedFileTest, InfoAloneSaysTheSpanAndEscapesTheFilesTexts) {
    crafted::Bytes file = crafted::Start();
    crafted::Record(file, 0x04, crafted::Channel(1, 0, "/robot/\x1b]0;owned\x07title", "json"));
    for (const std::uint64_t seconds : {5, 14, 8})
        crafted::Record(file, 0x05, crafted::Message(1, seconds * 1'000'000'000ull, {'{', '}'}));
    crafted::Finish(file);
    const auto path = m_folder / "times.mcap";
    crafted::Write(path, file);
    const auto [status, out] = RunSim("--info " + path.string());
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Duration: 9.0 s"), std::string::npos) << out;
    EXPECT_NE(out.find("/robot/\\x1B]0;owned\\x07title"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(out.find("3 messages"), std::string::npos) << out;
}

// Files past a budget, or that are no file at all, end --info and --replay with one clear line and status
// 1, before anything is allocated for them.
TEST_F(CraftedFileTest, FilesPastABudgetEndWithAClearMessage) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a zstd bomb",
         [](const std::filesystem::path& path) {
             crafted::Bytes file = crafted::Start();
             crafted::Record(file, 0x06, crafted::ZeroChunk(256u << 20, 256u << 20));
             crafted::Finish(file);
             crafted::Write(path, file);
         },
         "too large to replay"},
        {"a reply larger than any robot sends",
         [](const std::filesystem::path& path) {
             crafted::Bytes file = crafted::Start();
             crafted::Record(file, 0x04,
                             crafted::Channel(1, 0, session::kCameraTopic, session::kRawEncoding));
             crafted::Bytes raw{0, 1, kCameraFrameRequest};
             raw.resize(raw.size() + (2u << 20));
             crafted::Record(file, 0x05, crafted::Message(1, 0, raw));
             crafted::Finish(file);
             crafted::Write(path, file);
         },
         "too large to replay"},
        {"a gigabyte that is not a session",
         [](const std::filesystem::path& path) {
             crafted::Write(path, crafted::Bytes(64, 'x'));
             std::filesystem::resize_file(path, 1ull << 30);
         },
         "not an MCAP file"},
        {"a FIFO", [](const std::filesystem::path& path) { ::mkfifo(path.c_str(), 0600); },
         "not a regular file"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto path = m_folder / "crafted.mcap";
        std::filesystem::remove(path);
        test.make(path);
        for (const std::string mode : {"--info ", "--replay "}) {
            const auto [status, out] = RunSim(mode + path.string());
            EXPECT_EQ(status, 1) << mode << out;
            EXPECT_NE(out.find(test.says), std::string::npos) << mode << out;
        }
    }
}

// --dump-frames draws the stand-in's own pictures: with a replay it is refused, not silently ignored.
TEST_F(CraftedFileTest, DumpFramesWithAReplayIsRefused) {
    const auto path = m_folder / "ticks.mcap";
    crafted::Bytes file = crafted::Start();
    crafted::Record(file, 0x04, crafted::Channel(1, 0, session::kCameraTopic, session::kRawEncoding));
    crafted::Finish(file);
    crafted::Write(path, file);
    const auto [status, out] = RunSim("--replay " + path.string() + " --dump-frames " + m_folder.string());
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("--dump-frames"), std::string::npos) << out;
}

// --replay-robot N serves one robot of a team's session; a team's file asks which, and a robot it does not
// hold is refused.
TEST_F(CraftedFileTest, ATeamsSessionIsReplayedOneRobotAtATime) {
    const auto path = m_folder / "team.mcap";
    {
        CSessionRecorder recorder;
        SessionOptions options;
        options.robots = {"127.0.0.2", "127.0.0.3"};
        recorder.StartFile(path, options);
        for (std::uint8_t robot = 0; robot < 2; ++robot)
            recorder.RobotTap(robot).TakeReply(Bytes{kCameraFrameRequest}, Bytes{1, 0, 0, 0}, Bytes{robot},
                                               ReplyEnd::Whole);
        recorder.Stop();
        recorder.WaitIdle();
    }
    const std::string camera(1, static_cast<char>(kCameraFrameRequest));
    for (int robot = 1; robot <= 2; ++robot) {
        sim::CReplay replay;
        std::string why;
        ASSERT_TRUE(replay.Load(path.string(), why, sim::ReplayRobot{robot})) << why;
        const sim::ReplayReply* reply = replay.Telemetry(camera);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->bytes, (Bytes{1, 0, 0, 0, static_cast<std::uint8_t>(robot - 1)}));
    }
    const auto [whole, wholeSays] = RunSim("--replay " + path.string());
    EXPECT_EQ(whole, 1);
    EXPECT_NE(wholeSays.find("--replay-robot"), std::string::npos) << wholeSays;
    const auto [third, thirdSays] = RunSim("--replay " + path.string() + " --replay-robot 3");
    EXPECT_EQ(third, 1);
    EXPECT_NE(thirdSays.find("robot 3"), std::string::npos) << thirdSays;
}

// A session of camera replies every 250 ms for seconds, each reply its own index.
void WriteTicks(const std::filesystem::path& path, int seconds) {
    CMcapWriter writer;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_TRUE(writer.Begin(fd, session::kProfile, "test"));
    const std::uint16_t camera = writer.AddChannel(0, session::kCameraTopic, session::kRawEncoding);
    const std::uint16_t audio = writer.AddChannel(0, session::kAudioTopic, session::kRawEncoding);
    for (std::uint32_t k = 0; k <= static_cast<std::uint32_t>(seconds) * 4; ++k) {
        for (const auto& [channel, request] :
             {std::pair{camera, kCameraFrameRequest}, std::pair{audio, kAudioRequest}}) {
            std::vector<std::uint8_t> raw{session::kRawWhole, 1, request, 0, 0, 0, 0};
            std::memcpy(raw.data() + 3, &k, sizeof k);
            ASSERT_TRUE(writer.WriteMessage(channel, 1'000'000'000ull + k * 250'000'000ull, raw));
        }
    }
    ASSERT_TRUE(writer.Finish());
}

std::uint32_t IndexOf(const sim::ReplayReply* reply) {
    std::uint32_t index = ~0u;
    if (reply != nullptr && reply->bytes.size() == 4)
        std::memcpy(&index, reply->bytes.data(), sizeof index);
    return index;
}

// The replay's clock is the test's: a wait moves it on, nothing else does unless the test says so.
struct StepClock {
    std::chrono::steady_clock::time_point now{};
    void Attach(sim::CReplay& replay) {
        replay.SetClock([this] { return now; },
                        [this](std::chrono::steady_clock::duration wait) { now += wait; });
    }
};

// Above speed 1 each request gets the latest reply at the replay's clock, so that a 10 s session at 4 ends
// after 2.5 s; at 1 and below every reply comes in order.
TEST_F(CraftedFileTest, TheReplaySpeedSkipsAboveOneAndKeepsOrderBelow) {
    const auto path = m_folder / "ticks.mcap";
    WriteTicks(path, 10);
    const std::string camera(1, static_cast<char>(kCameraFrameRequest));
    struct Case {
        double speed;
        std::chrono::milliseconds step; // the client's tick
        std::vector<std::uint32_t> served;
    };
    const Case cases[] = {
        {4.0, std::chrono::milliseconds(250), {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 40, 40}},
        {10.0, std::chrono::milliseconds(100), {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 40}},
        {1.0, std::chrono::milliseconds(0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {0.5, std::chrono::milliseconds(0), {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("speed " + std::to_string(test.speed));
        sim::CReplay replay;
        std::string why;
        ASSERT_TRUE(replay.Load(path.string(), why)) << why;
        replay.SetPace(test.speed, false);
        StepClock clock;
        clock.Attach(replay);
        std::vector<std::uint32_t> served;
        for (std::size_t k = 0; k < test.served.size(); ++k) {
            served.push_back(IndexOf(replay.Telemetry(camera)));
            clock.now += test.step;
        }
        EXPECT_EQ(served, test.served);
    }
}

// At speed 1 the replies of a kind not asked for are let go once the clock is well past them: asked for
// late, the kind starts near the clock, not at the session's start.
TEST_F(CraftedFileTest, AKindNotAskedForIsNotHeld) {
    const auto path = m_folder / "ticks.mcap";
    WriteTicks(path, 20);
    sim::CReplay replay;
    std::string why;
    ASSERT_TRUE(replay.Load(path.string(), why)) << why;
    StepClock clock;
    clock.Attach(replay);
    const std::string camera(1, static_cast<char>(kCameraFrameRequest)),
        audio(1, static_cast<char>(kAudioRequest));
    for (std::uint32_t k = 0; k <= 80; ++k)
        ASSERT_EQ(IndexOf(replay.Telemetry(camera)), k);
    // 20 s in: what lies more than 5 s behind is gone.
    EXPECT_EQ(IndexOf(replay.Telemetry(audio)), 60u);
    EXPECT_EQ(IndexOf(replay.Telemetry(audio)), 61u);
}

} // namespace
