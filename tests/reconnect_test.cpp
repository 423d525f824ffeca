// SPDX-License-Identifier: MIT
// Reconnecting after the robot hangs up: the state machine against the stand-in robot killed and started
// again, a robot that fails the checks, a connect that never stands, and the Complex panel picked up again
// with its telemetry array and microphone stream, without a message box.
#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "link/Reconnect.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/Loopback.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/WaveOutManual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto kTick = std::chrono::milliseconds(kPanelTickMs);

struct Links {
    explicit Links(const SimProcess& sim) {
        EXPECT_TRUE(telemetry.Hello(sim.Address()));
        EXPECT_TRUE(command.CheckVersion(sim.Address()));
    }
    CLinkSocket telemetry;
    CLinkSocket command;
};

} // namespace

TEST(Reconnect, PicksTheRobotUpAgainOnceItIsBack) {
    SimProcess sim({"--still"});
    Links links(sim);
    CReconnect reconnect(links.telemetry, links.command);
    reconnect.Remember();
    TickTime now = std::chrono::steady_clock::now();
    EXPECT_FALSE(reconnect.Step(now).telemetry);
    EXPECT_FALSE(reconnect.Reconnecting());

    sim.Stop();
    now += kTick;
    const CReconnect::Restored whileAway = reconnect.Step(now); // nobody answers the first attempt
    EXPECT_FALSE(whileAway.telemetry || whileAway.command);
    EXPECT_TRUE(reconnect.Reconnecting());
    EXPECT_TRUE(links.telemetry.HasHungUp());
    EXPECT_TRUE(links.command.HasHungUp());

    sim.Restart();
    const TickTime back = now;
    std::optional<std::chrono::nanoseconds> telemetryAt;
    std::optional<std::chrono::nanoseconds> commandAt;
    for (int tick = 0; tick < 16 && !(telemetryAt && commandAt); ++tick) {
        now += kTick;
        const CReconnect::Restored restored = reconnect.Step(now);
        if (restored.telemetry)
            telemetryAt = now - back;
        if (restored.command)
            commandAt = now - back;
    }
    ASSERT_TRUE(telemetryAt && commandAt);
    // Tried again a second after the refused attempt; the command channel waits its pause before the query.
    EXPECT_GE(*telemetryAt, 1s);
    EXPECT_LE(*telemetryAt, 1250ms);
    EXPECT_GE(*commandAt, *telemetryAt + kVersionQueryPause);
    EXPECT_LE(*commandAt, 1750ms);
    EXPECT_FALSE(reconnect.Reconnecting());
    EXPECT_FALSE(links.telemetry.HasHungUp());
    EXPECT_FALSE(links.command.HasHungUp());
    std::array<std::uint8_t, kCameraFrameSize> frame;
    EXPECT_TRUE(links.telemetry.GetCameraFrame(frame));
    EXPECT_EQ(links.command.QueryVariable("KV_Version"), 251);
}

// A robot that closes the telemetry connection at every picture request: each reconnection hangs up again
// before a good reply, so the next waits 1 s, then 2, 4 and 8, and meanwhile the link counts as lost.
TEST(Reconnect, AConnectionThatHangsUpBeforeAGoodReplyWaitsLongerEachTime) {
    SimProcess sim({"--still", "--close-on", "$"});
    Links links(sim);
    CReconnect reconnect(links.telemetry, links.command);
    reconnect.Remember();
    TickTime now = std::chrono::steady_clock::now();
    std::vector<std::chrono::milliseconds> restoredAt;
    int lostTicks = 0;
    const TickTime start = now;
    constexpr int kTicks = 60; // 15 s of ticks
    for (int tick = 0; tick < kTicks; ++tick) {
        std::array<std::uint8_t, kCameraFrameSize> frame;
        EXPECT_FALSE(links.telemetry.GetCameraFrame(frame));
        now += kTick;
        if (reconnect.Step(now).telemetry)
            restoredAt.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
        lostTicks += reconnect.Reconnecting() ? 1 : 0;
    }
    // At once, then after 1, 2, 4 and 8 s of waiting: 0.25, 1.5, 3.75, 8 and 16.25 s give four in 15 s.
    ASSERT_EQ(restoredAt.size(), 4u);
    EXPECT_EQ(restoredAt[0], 250ms);
    for (std::size_t i = 1; i < restoredAt.size(); ++i) {
        const auto wait = restoredAt[i] - restoredAt[i - 1];
        const std::chrono::milliseconds backOff = kFirstBackOff * (1 << (i - 1));
        EXPECT_GE(wait, backOff) << "attempt " << i;
        EXPECT_LE(wait, backOff + 2 * kTick) << "attempt " << i;
    }
    EXPECT_GE(lostTicks, kTicks - 2 * static_cast<int>(restoredAt.size()) - 1)
        << "the status line says Lost while it waits";
}

// The robot comes back with the wrong kind of stick: its telemetry channel is never taken.
TEST(Reconnect, ARobotThatFailsTheChecksIsNotTaken) {
    SimProcess sim({"--still", "--stick-kind", "1"}); // the first hello does not look at the stick
    Links links(sim);
    CReconnect reconnect(links.telemetry, links.command);
    reconnect.Remember();
    sim.Restart();
    TickTime now = std::chrono::steady_clock::now();
    bool telemetryRestored = false;
    bool commandRestored = false;
    for (int tick = 0; tick < 16; ++tick) {
        now += kTick;
        const CReconnect::Restored restored = reconnect.Step(now);
        telemetryRestored |= restored.telemetry;
        commandRestored |= restored.command;
    }
    EXPECT_FALSE(telemetryRestored);
    EXPECT_TRUE(links.telemetry.HasHungUp());
    EXPECT_TRUE(commandRestored);
    EXPECT_TRUE(reconnect.Reconnecting());
}

TEST(Reconnect, ALinkThatWasNotConnectedOrDidNotHangUpIsLeftAlone) {
    SimProcess sim({"--still"});
    CLinkSocket telemetry;
    CLinkSocket command;
    ASSERT_TRUE(command.CheckVersion(sim.Address()));
    CReconnect reconnect(telemetry, command);
    reconnect.Remember();
    command.Close(); // closed on purpose, as at the program's end: not a hang-up
    TickTime now = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 8; ++tick)
        reconnect.Step(now += kTick);
    EXPECT_FALSE(reconnect.Reconnecting());
    EXPECT_FALSE(telemetry.IsOpen());
    EXPECT_FALSE(command.IsOpen());
}

namespace {

// A listener on the telemetry port of an address of its own whose accept queue holds one connection: once
// that one waits, the next connect stays on its way, as to a robot whose Wi-Fi has gone.
class FullListener {
  public:
    FullListener() {
        static std::atomic<int> counter{0};
        m_address = {127, 3, static_cast<std::uint8_t>(1 + ::getpid() % 250),
                     static_cast<std::uint8_t>(1 + counter++ % 250)};
        m_fd = ListenOnLoopback(m_address, kTelemetryPort, 0);
        EXPECT_NE(m_fd, -1);
    }
    ~FullListener() {
        m_stop = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        ::close(m_fd);
    }

    RobotAddress Address() const { return m_address; }
    int Accept() { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
    // From now on every connection is taken and closed at once, and counted.
    void AcceptAndClose() {
        m_acceptor = std::thread([this] {
            while (!m_stop) {
                pollfd entry{m_fd, POLLIN, 0};
                if (::poll(&entry, 1, 10) == 1) {
                    ::close(Accept());
                    ++m_accepted;
                }
            }
        });
    }
    int Accepted() const { return m_accepted; }

  private:
    RobotAddress m_address{};
    int m_fd = -1;
    std::thread m_acceptor;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
};

int WaitForAccepted(const FullListener& listener, int count) {
    for (int i = 0; i < 100 && listener.Accepted() < count; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms); // and no more than that
    return listener.Accepted();
}

} // namespace

TEST(Reconnect, AConnectThatDoesNotStandIsGivenUpAfterASecondAndTriedAgainASecondLater) {
    FullListener robot;
    CLinkSocket telemetry;
    CLinkSocket command;
    ASSERT_TRUE(telemetry.Connect(robot.Address(), kTelemetryPort));
    const int accepted = robot.Accept();
    CReconnect reconnect(telemetry, command);
    reconnect.Remember();
    ::close(accepted);  // the robot hangs up
    CLinkSocket filler; // and its queue fills up
    ASSERT_TRUE(filler.Connect(robot.Address(), kTelemetryPort));
    std::this_thread::sleep_for(20ms);

    TickTime now = std::chrono::steady_clock::now();
    reconnect.Step(now); // the attempt starts and stays on its way
    reconnect.Step(now + 750ms);
    reconnect.Step(now + 1000ms); // given up
    robot.AcceptAndClose();
    EXPECT_EQ(WaitForAccepted(robot, 1), 1); // only the filler: the abandoned attempt is gone
    reconnect.Step(now + 1750ms);
    EXPECT_EQ(WaitForAccepted(robot, 2), 1);
    reconnect.Step(now + 2000ms); // the next attempt, which connects and fails its checks
    reconnect.Step(now + 2250ms);
    EXPECT_EQ(WaitForAccepted(robot, 2), 2);
    EXPECT_TRUE(telemetry.HasHungUp());
    EXPECT_TRUE(reconnect.Reconnecting());
}

namespace {

// The Complex panel on a clock the test turns, with the sound output of the tests.
class ReconnectPanel : public testing::Test {
  protected:
    ReconnectPanel() {
        g_complexWalkStyle = kStartWalkStyle;
        SetTickClock([this] { return now; });
        EXPECT_TRUE(AudioOpen());
    }
    ~ReconnectPanel() override {
        SetTickClock(nullptr);
        while (output.FinishOldest()) {
        }
        AudioClose();
    }

    void Tick(CDialog& panel) {
        now += kTick;
        RunTicks(panel, 1);
    }

    int SetUps() const {
        return static_cast<int>(std::count(sent.begin(), sent.end(), "SET _telem_array25 25"));
    }

    TickTime now = std::chrono::steady_clock::now();
    ManualWaveOut output;
    TempCurrentDirectory folder;
    PanelHarness harness{{"--still"}};
    CComplexDlg panel;
    std::vector<std::string> sent;
};

} // namespace

TEST_F(ReconnectPanel, TheRobotRestartedIsPickedUpWithItsArrayAndSoundWithoutAMessageBox) {
    bool pictureBefore = false;
    bool pictureWhileAway = true;
    double awayTickSeconds = 0;
    std::optional<std::chrono::nanoseconds> pictureAt;
    std::string statusBack;
    int audioLength = 0;
    harness.Run(panel, [&](CDialog& dialog) {
        auto& complexPanel = static_cast<CComplexDlg&>(dialog);
        Tick(dialog);
        pictureBefore = complexPanel.m_photoView.m_valid;

        harness.sim.Stop();
        const auto start = std::chrono::steady_clock::now();
        Tick(dialog);
        awayTickSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pictureWhileAway = complexPanel.m_photoView.m_valid;
        Tick(dialog);

        dialog.SetDlgItemText(panel::kStatus, "");
        harness.sim.Restart();
        const TickTime back = now;
        for (int tick = 0; tick < 12 && !pictureAt; ++tick) {
            Tick(dialog);
            if (complexPanel.m_photoView.m_valid)
                pictureAt = now - back;
        }
        for (int tick = 0; tick < 4; ++tick)
            Tick(dialog);
        statusBack = dialog.GetDlgItemText(panel::kStatus);

        // The new connection's sound: only a stream started again has any.
        g_commandLink.SendText("SIM:STEP:1000");
        g_commandLink.QueryVariable("Wait");
        std::array<std::uint8_t, kAudioReplySize> reply;
        audioLength = g_telemetryLink.Request(kAudioRequest, reply.data(), kAudioFrameSize, kAudioReplySize);
    });
    sent = harness.Commands();

    EXPECT_TRUE(pictureBefore);
    EXPECT_FALSE(pictureWhileAway);
    EXPECT_LT(awayTickSeconds, 0.5); // every operation failed at once, none waited for its deadline
    ASSERT_TRUE(pictureAt);
    EXPECT_LE(*pictureAt, 2s);
    EXPECT_EQ(SetUps(), 2);
    EXPECT_TRUE(statusBack.starts_with("Power=")) << statusBack;
    EXPECT_GT(audioLength, 0);
    EXPECT_TRUE(harness.boxes.empty());
}
