// SPDX-License-Identifier: MIT
// One robot's link with its worker, against scripted robots: a text goes out while the worker waits for a
// reply, a query finds its echo behind a command's answer, a result not shown carries its sound into the
// next, and a tick that falls due while the last is out is skipped.
#include "drive/Robot.h"
#include "link/RobotLink.h"
#include "tests/support/Reports.h"
#include "tests/support/ScriptedPeer.h"
#include "vision/CameraFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kStopWalk = "PLAY:ACTION:STOP_WALK";

Bytes CameraFrame() {
    Bytes frame(kCameraFrameSize, 0);
    const std::uint32_t magic = kCameraFrameMagic;
    std::memcpy(frame.data(), &magic, sizeof magic);
    return frame;
}

Bytes AudioFrames(int count, std::uint8_t fill) {
    return Bytes(static_cast<std::size_t>(count) * kAudioFrameSize, fill);
}

// A robot of two scripted peers, its link connected to both.
class ScriptedRobot : public testing::Test {
  protected:
    ScriptedRobot() : telemetry(kTelemetryPort), command(kCommandPort) {
        EXPECT_TRUE(robot.Link().Telemetry().Connect(telemetry.Address(), kTelemetryPort));
        EXPECT_TRUE(robot.Link().Command().Connect(command.Address(), kCommandPort));
    }
    ~ScriptedRobot() override { robot.Link().Stop(); }

    // The robot holds the picture of the first tick back until a stop has reached it: that tick can only end
    // after the stop went out; then the worker runs the Simple panel's plan.
    void HoldThePictureUntilAStop() {
        const Bytes stop = TextBytes(kStopWalk);
        telemetry.Expect(1)
            .Await([this, size = stop.size()] { command.WaitForReceived(size); })
            .ReplyFramed(kCameraFrameSize, CameraFrame());
        command.Expect(stop.size());
        robot.Link().Start(kSimplePlan, ready.Counter());
    }

    ScriptedPeer telemetry;
    ScriptedPeer command;
    CRobot robot{&DecodeCameraFrame};
    Reports ready; // the worker's hand-overs, as the UI thread's posted call would count them
};

} // namespace

TEST_F(ScriptedRobot, AStopGoesOutWhileTheWorkerWaitsForThePicture) {
    HoldThePictureUntilAStop();
    ASSERT_TRUE(robot.Link().StartTick());

    EXPECT_EQ(robot.Drive().Stop(DriveSource::Desktop("button Stop")), DriveResult::Sent);
    ASSERT_TRUE(ready.WaitFor(1)) << "the picture never came";
    const std::unique_ptr<TickResult> result = robot.Link().TakeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->picture, nullptr);
    EXPECT_EQ(command.Received(), TextBytes(kStopWalk));
    EXPECT_EQ(telemetry.Received(), Bytes{'$'});
}

TEST_F(ScriptedRobot, ATickThatFallsDueWhileTheLastIsOutIsSkipped) {
    HoldThePictureUntilAStop();
    ASSERT_TRUE(robot.Link().StartTick());
    EXPECT_FALSE(robot.Link().StartTick());
    EXPECT_FALSE(robot.Link().StartTick());

    ASSERT_TRUE(robot.Link().Command().SendText(kStopWalk));
    ASSERT_TRUE(ready.WaitFor(1));
    EXPECT_EQ(robot.Link().TicksDone(), 1u);
    EXPECT_EQ(telemetry.Received(), Bytes{'$'}) << "one request for three ticks that fell due";
}

TEST_F(ScriptedRobot, AResultNotShownIsReplacedAndItsSoundCarriesOver) {
    telemetry.Expect(1).Expect(1); // the stream's start, then the first tick's picture
    telemetry.ReplyFramed(kCameraFrameSize, CameraFrame())
        .Expect(1)
        .ReplyFramed(kAudioFrameSize * 2, AudioFrames(2, 1));
    telemetry.Expect(1).ReplyFramed(5).Expect(1).ReplyFramed(kAudioFrameSize, AudioFrames(1, 2));
    robot.Link().SetSound(true);
    robot.Link().Start(kSimplePlan, ready.Counter());
    ASSERT_TRUE(robot.Link().StartTick());
    ASSERT_TRUE(ready.WaitFor(1));
    ASSERT_TRUE(robot.Link().StartTick()); // the first result has not been taken
    ASSERT_TRUE(telemetry.WaitUntilDone());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (robot.Link().TicksDone() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(robot.Link().TicksDone(), 2u);

    const std::unique_ptr<TickResult> result = robot.Link().TakeResult();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->picture, nullptr) << "the newer tick's camera request failed";
    Bytes sound = AudioFrames(2, 1);
    const Bytes later = AudioFrames(1, 2);
    sound.insert(sound.end(), later.begin(), later.end());
    EXPECT_EQ(result->sound, sound);
    EXPECT_EQ(robot.Link().TakeResult(), nullptr) << "both ticks were handed over as one";
}

TEST_F(ScriptedRobot, AQueryFindsItsEchoBehindACommandsAnswer) {
    const std::string query = std::string(kQueryPrefix) + kBatteryVariable;
    command.Expect(query.size() + 1)
        .Reply(TextBytes("OK")) // the robot's answer to a text another thread sent just before
        .Reply(TextBytes(query))
        .Reply(TextBytes("87"));
    EXPECT_EQ(robot.Link().Command().QueryVariable(kBatteryVariable), 87);
    const std::vector<LoggedCommand> logged = robot.Link().Log().From(0);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].outcome, CommandOutcome::Answered);
    EXPECT_STREQ(logged[0].answer.data(), "87");
}

TEST_F(ScriptedRobot, AnotherQuerysEchoIsStillAWrongEcho) {
    const std::string query = std::string(kQueryPrefix) + kBatteryVariable;
    command.Expect(query.size() + 1).Reply(TextBytes(std::string(kQueryPrefix) + kDistanceVariable));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(robot.Link().Command().QueryVariable(kBatteryVariable), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kReadDeadline)
        << "refused at once, not at the deadline";
    EXPECT_EQ(robot.Link().Log().At(0).outcome, CommandOutcome::WrongEcho);
}

TEST_F(ScriptedRobot, StoppingWakesAReadAtOnce) {
    telemetry.Expect(1); // and never a reply
    robot.Link().Start(kSimplePlan, ready.Counter());
    ASSERT_TRUE(robot.Link().StartTick());
    ASSERT_TRUE(telemetry.WaitUntilDone());
    const auto start = std::chrono::steady_clock::now();
    robot.Link().Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kReadDeadline / 2);
    // The links stay usable: the stop on the way out still goes out.
    command.Expect(std::strlen(kStopWalk) + 1);
    EXPECT_TRUE(robot.Link().Command().SendText(kStopWalk));
    EXPECT_TRUE(command.WaitUntilDone());
}
