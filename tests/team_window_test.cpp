// SPDX-License-Identifier: MIT
// The team window against several stand-in robots, each on its own loopback address: start-up with a robot
// that fails its checks, keys that drive only the selected robot, the stop a change of selection sends,
// Space stopping every robot, Exit stopping those that walk, and a silent robot that slows no other.
#include "app/RemoteApp.h"
#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "link/CheckFailureText.h"
#include "pad/Gamepad.h"
#include "pad/VirtualPad.h"
#include "platform/TestSeams.h"
#include "session/SessionTopics.h"
#include "team/TeamWnd.h"
#include "tests/support/MotionLog.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SimTeam.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/TestSettings.h"
#include "tests/support/WaveOutManual.h"
#include "view/ViewWnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kStop = kStopWalkText;
const std::string kFwd = MotionString(WalkText(WalkMotion::Fwd, std::nullopt));
const std::string kTurnRight = MotionString(WalkText(WalkMotion::TurnRight, std::nullopt));

class TeamWindow : public testing::Test, protected SimTeam {
  protected:
    // One robot per argument list; the window opens and every robot's checks end; the window's own timer
    // is stopped, so that only the test's ticks run.
    void Start(const std::vector<std::vector<std::string>>& simArgs) {
        MakeTeam(simArgs, soccer);
        if (!sessionFile.empty())
            team->RecordSession(sessionFile, false);
        ASSERT_TRUE(OpenTeam());
    }

    // Runs one tick of the window and waits until each of the robots named has shown its result.
    void Tick(const std::vector<int>& robots) {
        std::vector<std::uint64_t> before;
        for (const int i : robots)
            before.push_back(team->Robot(i).ResultsShown());
        team->RunTick();
        EXPECT_TRUE(RunEventsUntil([&] {
            for (std::size_t k = 0; k < robots.size(); ++k)
                if (team->Robot(robots[k]).ResultsShown() <= before[k])
                    return false;
            return true;
        }));
    }

    void Key(QEvent::Type type, Qt::Key key) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(QChar(key)).toLower(), false);
        QApplication::sendEvent(team->GetSafeHwnd(), &event);
    }
    void Tap(Qt::Key key) {
        Key(QEvent::KeyPress, key);
        Key(QEvent::KeyRelease, key);
    }

    std::filesystem::path sessionFile; // recorded into when set before Start
    bool soccer = false;               // the Soccer panel's requests, speeds and kicks when set before Start
};

TEST_F(TeamWindow, ARobotThatFailsItsChecksShowsWhyAndTheOthersRun) {
    Start({{"--still"}, {"--fault", "no-telemetry"}, {"--still"}});
    EXPECT_EQ(team->Robot(0).State(), TeamStart::Running);
    EXPECT_EQ(team->Robot(2).State(), TeamStart::Running);
    ASSERT_EQ(team->Robot(1).State(), TeamStart::Failed);
    EXPECT_STREQ(team->Robot(1).FailureText(), CheckFailureText(ChannelCheck::Hello));
    EXPECT_EQ(team->GetDlgItem(TileControlId(1, kTileStatus))->GetWindowText(), team->Robot(1).FailureText());
    EXPECT_TRUE(team->GetDlgItem(TileControlId(1, kTileRetry))->GetSafeHwnd()->isVisible());
    EXPECT_FALSE(team->GetDlgItem(TileControlId(1, kTileStop))->GetSafeHwnd()->isVisible());
    EXPECT_FALSE(team->GetDlgItem(TileControlId(0, kTileRetry))->GetSafeHwnd()->isVisible());

    Tick({0, 2});
    Tick({0, 2});
    EXPECT_TRUE(team->Robot(0).HasPicture());
    EXPECT_TRUE(team->Robot(2).HasPicture());
    EXPECT_FALSE(team->Robot(1).HasPicture());
    EXPECT_EQ(team->GetDlgItem(TileControlId(0, kTileLink))->GetWindowText(), kLinkLiveText);

    // Retry runs the checks again on their own thread: the robot still has no telemetry port.
    ClickControl(*team, TileControlId(1, kTileRetry));
    EXPECT_EQ(team->Robot(1).State(), TeamStart::Checking);
    ASSERT_TRUE(RunEventsUntil([this] { return team->Robot(1).State() != TeamStart::Checking; }));
    EXPECT_EQ(team->Robot(1).State(), TeamStart::Failed);
}

TEST_F(TeamWindow, KeysDriveOnlyTheSelectedRobotAndAnotherSelectionStopsTheFirst) {
    Start({{"--still"}, {"--still"}});
    EXPECT_EQ(team->Selected(), 0);
    Key(QEvent::KeyPress, Qt::Key_W);
    EXPECT_EQ(team->Robot(0).DriverText(), "key W");
    EXPECT_FALSE(team->Robot(1).Drive().Walking());
    // Selecting the second robot while W still walks the first: the first stops, as on a focus loss.
    Tap(Qt::Key_2);
    EXPECT_EQ(team->Selected(), 1);
    Key(QEvent::KeyRelease, Qt::Key_W);
    Tap(Qt::Key_D);
    EXPECT_EQ(MotionsOfAll(), (std::vector<std::vector<std::string>>{{kFwd, kStop, kMarkerText},
                                                                     {kTurnRight, kStop, kMarkerText}}));
}

// Only the selected robot is heard; the sound of the one left that was queued and not yet played is dropped.
TEST_F(TeamWindow, SoundIsTheSelectedRobotsAndAChangeDropsWhatWasQueued) {
    ManualWaveOut output;
    ASSERT_TRUE(AudioOpen());
    // The first robot's clock runs and its microphones send; the second's is frozen and sends no sound, so
    // that whatever plays is the first's.
    Start({{}, {"--still"}});
    const auto written = [&] {
        return output.Written().size();
    };
    ASSERT_TRUE(RunEventsUntil([&] {
        Tick({0, 1});
        return written() > 0;
    }));
    ASSERT_GT(output.Outstanding(), 0);

    team->Select(1);
    EXPECT_EQ(output.Resets(), 1);
    EXPECT_EQ(output.Outstanding(), 0);
    EXPECT_EQ(g_audioQueued.load(), 0);
    // The robot left is asked for no more sound, and what it still brings is not played.
    const std::size_t atChange = written();
    for (int i = 0; i < 3; ++i)
        Tick({0, 1});
    EXPECT_EQ(written(), atChange);
    team->Select(0);
    ASSERT_TRUE(RunEventsUntil([&] {
        Tick({0, 1});
        return written() > atChange;
    }));
    team.reset();
    output.FinishAll();
    AudioClose();
}

TEST_F(TeamWindow, SpaceStopsEveryRobot) {
    Start({{"--still"}, {"--still"}, {"--still"}});
    team->Robot(0).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    team->Robot(2).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    Tap(Qt::Key_Space);
    for (int i = 0; i < team->RobotCount(); ++i)
        EXPECT_FALSE(team->Robot(i).Drive().Walking()) << "robot " << i + 1;
    EXPECT_EQ(MotionsOfAll(),
              (std::vector<std::vector<std::string>>{
                  {kFwd, kStop, kMarkerText}, {kStop, kMarkerText}, {kFwd, kStop, kMarkerText}}));
}

TEST_F(TeamWindow, ExitSendsTheStopToThoseThatWalk) {
    Start({{"--still"}, {"--still"}});
    team->Robot(1).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    QTimer::singleShot(0, [this] { ClickControl(*team, kTeamExit); });
    team->Run();
    EXPECT_FALSE(team->Robot(1).Drive().Walking());
    ASSERT_TRUE(sims[1]->WaitForCommands(2, 5s));
    EXPECT_EQ(sims[1]->Commands().back(), kStop);
    // The stop to the robot that walked went out after anything the other could have been sent.
    for (const std::string& text : sims[0]->Commands())
        EXPECT_TRUE(text.starts_with("PRINT:")) << text;
}

TEST_F(TeamWindow, ASilentRobotSlowsNoOther) {
    Start({{"--still"}, {"--still"}, {"--still"}});
    Tick({0, 1, 2});
    sims[2]->Pause();
    auto longestTick = std::chrono::steady_clock::duration::zero();
    constexpr int kTicks = 8;
    for (int i = 0; i < kTicks; ++i) {
        const auto started = std::chrono::steady_clock::now();
        Tick({0, 1});
        longestTick = std::max(longestTick, std::chrono::steady_clock::now() - started);
        // The silent robot's first tick is still out: its later ones are skipped, not queued.
        EXPECT_TRUE(team->Robot(2).Link().Busy());
    }
    EXPECT_GE(team->Robot(0).ResultsShown(), 1u + kTicks);
    EXPECT_GE(team->Robot(1).ResultsShown(), 1u + kTicks);
    EXPECT_EQ(team->Robot(2).ResultsShown(), 1u);
    // Each of those ticks took about a robot's answer, far from a silent robot's read deadline.
    EXPECT_LT(longestTick, 1s);
}

// Blind driving is watched per robot: the one whose camera shows nothing gets the stop after three
// seconds, the one with pictures walks on.
TEST_F(TeamWindow, BlindDrivingStopsOnlyTheRobotWithoutPictures) {
    TickTime now = std::chrono::steady_clock::now();
    SetTickClock([&now] { return now; });
    Start({{"--still"}, {"--still", "--empty-replies", "100000"}});
    for (int i = 0; i < 2; ++i)
        team->Robot(i).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    for (auto passed = 0ms; passed <= kBlindDrivingLimit + kTickInterval; passed += kTickInterval) {
        now += kTickInterval;
        Tick({0, 1});
    }
    SetTickClock(nullptr);
    EXPECT_TRUE(team->Robot(0).Drive().Walking());
    EXPECT_FALSE(team->Robot(1).Drive().Walking());
    EXPECT_EQ(MotionsOfAll(),
              (std::vector<std::vector<std::string>>{{kFwd, kMarkerText}, {kFwd, kStop, kMarkerText}}));
}

// A click selects a tile; F2 opens the view window of the robot selected, which then shows that robot's
// ticks.
TEST_F(TeamWindow, F2OpensTheSelectedRobotsView) {
    Start({{"--still"}, {"--still"}});
    // A click on the second tile's picture selects it.
    const CRect picture = LayoutTeam(team->GetClientRect(), 2).tiles[1].picture;
    QTest::mouseClick(team->GetSafeHwnd(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2));
    EXPECT_EQ(team->Selected(), 1);
    Tap(Qt::Key_F2);
    ASSERT_NE(team->ViewWindow(), nullptr);
    EXPECT_TRUE(team->ViewWindow()->IsOpen());
    EXPECT_EQ(team->ViewRobot(), 1);
    Tick({0, 1});
    EXPECT_TRUE(team->ViewWindow()->State().HasPicture());
    team->Select(0);
    team->SetForegroundWindow();
    Tap(Qt::Key_F2);
    EXPECT_EQ(team->ViewRobot(), 0);
}

// SDL's virtual pad in the team's hand: each move of it is followed by a poll, as the pad's timer does.
class TeamPad {
  public:
    explicit TeamPad(CTeamWnd& team) : m_team(team), m_gamepad(team.Robot(0).Drive(), kVirtualPadName) {}
    ~TeamPad() {
        m_team.SetGamepad(nullptr);
        m_gamepad.Stop();
    }

    // Driving the selected robot; false when SDL has no virtual pad or the window is not active.
    bool Start() {
        if (!m_gamepad.Start())
            return false;
        m_team.SetGamepad(&m_gamepad);
        if (!QTest::qWaitForWindowActive(m_team.GetSafeHwnd()) || !m_pad.Attached())
            return false;
        m_gamepad.Poll();
        return true;
    }
    void Move(const std::function<void(CVirtualPad&)>& hand) {
        hand(m_pad);
        m_gamepad.Poll();
    }
    std::string Why() const { return std::string(m_gamepad.TooltipText()); }

  private:
    CTeamWnd& m_team;
    CGamepad m_gamepad;
    CVirtualPad m_pad;
};

// The pad drives the selected robot; when the selection moves, the robot it walked stops.
TEST_F(TeamWindow, ThePadFollowsTheSelection) {
    Start({{"--still"}, {"--still"}});
    TeamPad hand(*team);
    ASSERT_TRUE(hand.Start()) << hand.Why();
    hand.Move([](CVirtualPad& pad) { pad.Button(PadButton::Enable, true); });
    hand.Move([](CVirtualPad& pad) { pad.Stick(0, 0.9); });
    EXPECT_TRUE(team->Robot(0).Drive().Walking());
    team->Select(1);
    EXPECT_FALSE(team->Robot(0).Drive().Walking());
    hand.Move([](CVirtualPad& pad) { pad.Stick(0, 0); });
    hand.Move([](CVirtualPad& pad) { pad.Stick(0, 0.9); });
    EXPECT_TRUE(team->Robot(1).Drive().Walking());
    hand.Move([](CVirtualPad& pad) { pad.Stick(0, 0); });
    hand.Move([](CVirtualPad& pad) { pad.Button(PadButton::Enable, false); });
    const auto motions = MotionsOfAll();
    EXPECT_EQ(motions[0], (std::vector<std::string>{kFwd, kStop, kMarkerText}));
    EXPECT_EQ(motions[1], (std::vector<std::string>{kFwd, kStop, kMarkerText}));
}

// A soccer team: the speed buttons set and show the selected robot's speed, and the pad kicks the selected
// robot only.
TEST_F(TeamWindow, ASoccerTeamsSpeedsAndPadKicksAreTheSelectedRobots) {
    soccer = true;
    Start({{"--still"}, {"--still"}});
    const auto checked = [this](std::size_t speed) {
        return team->GetDlgItem(kTeamSpeed + static_cast<int>(speed))->GetCheck() == BST_CHECKED;
    };
    EXPECT_TRUE(checked(2)); // Normal
    team->Select(1);
    ClickControl(*team, kTeamSpeed + 1); // Fast
    EXPECT_TRUE(checked(1));
    Tap(Qt::Key_W);
    team->Select(0);
    EXPECT_TRUE(checked(2));
    EXPECT_FALSE(checked(1));
    Tap(Qt::Key_W);

    TeamPad hand(*team);
    ASSERT_TRUE(hand.Start()) << hand.Why();
    hand.Move([](CVirtualPad& pad) { pad.Button(PadButton::Enable, true); });
    hand.Move([](CVirtualPad& pad) { pad.Trigger(PadTrigger::Right, 1); });
    hand.Move([](CVirtualPad& pad) { pad.Trigger(PadTrigger::Right, 0); });
    hand.Move([](CVirtualPad& pad) { pad.Button(PadButton::Enable, false); });

    const std::string fwdNormal = MotionString(WalkText(WalkMotion::Fwd, kWalkSpeeds[2].walkStyle));
    const std::string fwdFast = MotionString(WalkText(WalkMotion::Fwd, kWalkSpeeds[1].walkStyle));
    EXPECT_EQ(MotionsOfAll(),
              (std::vector<std::vector<std::string>>{
                  {fwdNormal, kStop, KickText(Kick::PawRight), kMarkerText}, {fwdFast, kStop, kMarkerText}}));
}

// --session: one file holds each robot's channels under its own prefix, and the stand-in robot serves one
// robot's part of it as that robot.
TEST_F(TeamWindow, ASessionHoldsEachRobotUnderItsPrefixAndReplaysOneOfThem) {
    TempCurrentDirectory folder;
    sessionFile = folder.Path() / "team.mcap";
    Start({{"--still"}, {"--still"}});
    Tick({0, 1});
    Tick({0, 1});
    team->Robot(1).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    team->CloseDown(kTeamExitReason);

    const ReadSession session = ReadSessionFile(sessionFile);
    ASSERT_EQ(session.result.end, McapEnd::Complete) << session.result.error;
    for (int robot = 0; robot < 2; ++robot) {
        const std::string prefix = session::RobotPrefix(robot, 2);
        EXPECT_EQ(session.Metadata(session::kSessionMetadata, prefix.substr(1) + "_address"),
                  sims[static_cast<std::size_t>(robot)]->AddressText());
        EXPECT_GE(session.On(prefix + session::kCameraTopic).size(), 2u) << prefix;
        EXPECT_EQ(session.On(prefix + session::kHelloTopic).empty(), false) << prefix;
    }
    // The walk and the stop on the way out went to the second robot only.
    const auto motions = [&session](int robot) {
        std::vector<std::string> found;
        for (const ReadMessage* message : session.On(session::RobotPrefix(robot, 2) + session::kCommandTopic))
            for (const std::string& text : {kFwd, kStop})
                if (std::string(message->data.begin(), message->data.end()).find(text) != std::string::npos)
                    found.push_back(text);
        return found;
    };
    EXPECT_TRUE(motions(0).empty());
    EXPECT_EQ(motions(1), (std::vector<std::string>{kFwd, kStop}));

    // The second robot's part, served alone: a team of it and a live robot runs its checks and ticks.
    team.reset();
    SimProcess replay({"--replay", sessionFile.string(), "--replay-robot", "2"});
    SimProcess live({"--still"});
    CTeamWnd replayed({{replay.Address(), replay.AddressText()}, {live.Address(), live.AddressText()}},
                      false);
    ASSERT_TRUE(replayed.Open());
    replayed.KillTimer(kTeamTimerId);
    ASSERT_TRUE(RunEventsUntil([&] { return replayed.Robot(0).State() != TeamStart::Checking; }));
    ASSERT_EQ(replayed.Robot(0).State(), TeamStart::Running);
    replayed.RunTick();
    ASSERT_TRUE(RunEventsUntil([&] { return replayed.Robot(0).ResultsShown() > 0; }));
    EXPECT_TRUE(replayed.Robot(0).HasPicture());
}

// The whole program with two addresses: the team window, a robot walked, then a stop signal.
TEST(TeamProgram, ASignalSendsTheFailSafeStopToTheRobotThatWalksAndStoresNoAddress) {
    WriteTestSettings("[Settings]\nIPADDR=10.0.1.5\n");
    SimProcess first({"--still"});
    SimProcess second({"--still"});
    CRemoteApp app("velkaro");
    app.m_launch.team = {first.Address(), second.Address()};
    app.m_launch.address = second.Address();
    // Once both robots run, the second walks and SIGTERM comes, as from a desktop session's end.
    QTimer watch;
    bool signalled = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* team = dynamic_cast<CTeamWnd*>(app.m_pMainWnd);
        if (signalled || team == nullptr || team->Robot(0).State() != TeamStart::Running ||
            team->Robot(1).State() != TeamStart::Running)
            return;
        signalled = true;
        team->Robot(1).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
        std::raise(SIGTERM);
    });
    watch.start(10);
    EXPECT_FALSE(app.InitInstance());
    watch.stop();
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(second.WaitForCommands(2, 5s));
    EXPECT_EQ(second.Commands().back(), kStop);
    for (const std::string& text : first.Commands())
        EXPECT_TRUE(text.starts_with("PRINT:")) << text;
    EXPECT_EQ(ReadTestSettings(), "[Settings]\nIPADDR=10.0.1.5\n");
    RemoveTestSettings();
}

} // namespace
