// SPDX-License-Identifier: MIT
// The phone remote over the team window, against two stand-in robots on loopback: a phone chooses the robot
// it watches and drives, each robot under its own drive owner's rules; the remote window says which phone
// drives which robot; P turns the remote on and off; closing the team stops what the phones drove.
#include "drive/DriveControl.h"
#include "platform/TestSeams.h"
#include "remote/PhoneRemote.h"
#include "remote/RemoteWnd.h"
#include "team/TeamWnd.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PhoneClient.h"
#include "tests/support/PhonePairing.h"
#include "tests/support/SimProcess.h"
#include "tests/support/SimTeam.h"
#include "view/ViewWnd.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kStop = kStopWalkText;
const std::string kFwd = MotionString(WalkText(WalkMotion::Fwd, std::nullopt));
const std::string kBwd = MotionString(WalkText(WalkMotion::Bwd, std::nullopt));
const std::string kTurnRight = MotionString(WalkText(WalkMotion::TurnRight, std::nullopt));
using Motions = std::vector<std::vector<std::string>>;

class TeamPhones : public testing::Test, protected SimTeam {
  protected:
    // Two robots whose checks have passed, the window's own timer stopped; the remote on when asked, on the
    // first robot's loopback address and a free port.
    void Start(bool remoteOn = true) {
        MakeTeam({{"--still"}, {"--still"}}, false);
        team->UseRemote({sims[0]->AddressText(), 0}, false);
        ASSERT_TRUE(OpenTeam());
        ASSERT_EQ(team->Robot(0).State(), TeamStart::Running);
        ASSERT_EQ(team->Robot(1).State(), TeamStart::Running);
        if (!remoteOn)
            return;
        team->ToggleRemote();
        ASSERT_NE(team->RemoteWindow(), nullptr);
        ASSERT_TRUE(team->RemoteWindow()->IsOn()) << team->RemoteWindow()->ErrorText();
        host = sims[0]->AddressText() + ':' + std::to_string(Remote().Port());
    }

    CPhoneRemote& Remote() { return team->RemoteWindow()->Remote(); }

    std::unique_ptr<PhoneClient> Connect() {
        const auto keys = PairPhone(Remote().PairingAddressFor(sims[0]->AddressText()));
        EXPECT_TRUE(keys);
        auto phone = std::make_unique<PhoneClient>(host, keys.value_or(PhoneKeys{}));
        EXPECT_TRUE(phone->WaitOpen());
        return phone;
    }

    // A phone's choice, once the desktop has answered it.
    static void Choose(PhoneClient& phone, int robot) {
        phone.Send("robot " + std::to_string(robot));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return phone.LastHas("\"robot\":" + std::to_string(robot) + ",\"robots\":"); }, 3000))
            << phone.texts.back();
    }

    // Runs the event loop until robot i has logged count motion texts (or a while has passed).
    bool WaitForMotions(int robot, std::size_t count) {
        return QTest::qWaitFor(
            [&] {
                std::size_t motions = 0;
                for (const std::string& line : sims[static_cast<std::size_t>(robot)]->Commands())
                    motions += line.starts_with("PLAY:ACTION:") ? 1 : 0;
                return motions >= count;
            },
            3000);
    }

    std::string PhoneList() { return team->RemoteWindow()->GetDlgItem(kRemotePhoneList)->GetWindowText(); }
    bool Lists(const std::string& line) {
        return QTest::qWaitFor([&] { return PhoneList().find(line) != std::string::npos; }, 3000);
    }

    void Key(QWidget* window, QEvent::Type type, Qt::Key key) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(QChar(key)).toLower(), false);
        QApplication::sendEvent(window, &event);
    }
    void Tap(QWidget* window, Qt::Key key) {
        Key(window, QEvent::KeyPress, key);
        Key(window, QEvent::KeyRelease, key);
    }

    std::string host;
};

TEST_F(TeamPhones, APhoneChoosesRobotTwoAndDrivesItAloneAndBadChoicesMoveNothing) {
    Start();
    auto phone = Connect();
    const std::string names = "\"robot\":1,\"robots\":[\"1  " + sims[0]->AddressText() + "\",\"2  " +
                              sims[1]->AddressText() + "\"]}";
    EXPECT_TRUE(phone->LastHas(names)) << phone->texts.back();
    EXPECT_TRUE(Lists("phone 1 at 127.0.0.1: watching robot 1")) << PhoneList();

    // Refused whole, each of them: the phone stays on the first robot, which its walk then reaches.
    for (const char* bad : {"robot 0", "robot 5", "robot 2x", "robot 3", "robot 02", "robot -1", "robot"})
        phone->Send(bad);
    phone->Send("down walk-fwd");
    phone->Send("up walk-fwd");
    ASSERT_TRUE(WaitForMotions(0, 2));
    EXPECT_EQ(Remote().Phones()[0].robot, 0);

    Choose(*phone, 2);
    EXPECT_TRUE(Lists("phone 1 at 127.0.0.1: watching robot 2")) << PhoneList();
    phone->Send("down walk-bwd");
    phone->KeepHolding("walk-bwd");
    ASSERT_TRUE(WaitForMotions(1, 1));
    EXPECT_EQ(team->Robot(1).DriverText(), "phone 1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return phone->Driver() == "phone 1"; }, 3000));
    EXPECT_TRUE(Lists("phone 1 at 127.0.0.1: driving robot 2")) << PhoneList();
    phone->StopHolding();
    phone->Send("up walk-bwd");
    ASSERT_TRUE(WaitForMotions(1, 2));
    EXPECT_EQ(MotionsOfAll(), (Motions{{kFwd, kStop, kMarkerText}, {kBwd, kStop, kMarkerText}}));
}

TEST_F(TeamPhones, ChoosingAnotherRobotWhileWalkingStopsTheOneLeftOnce) {
    Start();
    auto phone = Connect();
    phone->Send("down walk-fwd");
    phone->KeepHolding("walk-fwd");
    ASSERT_TRUE(WaitForMotions(0, 1));
    Choose(*phone, 2);
    EXPECT_FALSE(team->Robot(0).Drive().Walking());
    // The page's repeats of the walk it held go on a while: they move neither robot.
    QTest::qWait(static_cast<int>((kHeldSilence + kHeldRepeat).count()));
    phone->StopHolding();
    EXPECT_FALSE(team->Robot(1).Drive().Walking());
    EXPECT_EQ(MotionsOfAll(), (Motions{{kFwd, kStop, kMarkerText}, {kMarkerText}}));
}

// Each robot has its own drive owner: two phones drive two robots at once, and the desktop's keys on the
// selected robot act at once there (the desktop always may), refusing its phone, while the other walks on.
TEST_F(TeamPhones, TwoPhonesDriveTwoRobotsEachUnderItsOwnDriveOwner) {
    Start();
    auto first = Connect();
    auto second = Connect();
    Choose(*second, 2);
    first->Send("down walk-fwd");
    first->KeepHolding("walk-fwd");
    second->Send("down walk-bwd");
    second->KeepHolding("walk-bwd");
    ASSERT_TRUE(WaitForMotions(0, 1));
    ASSERT_TRUE(WaitForMotions(1, 1));
    EXPECT_EQ(team->Robot(0).DriverText(), "phone 1");
    EXPECT_EQ(team->Robot(1).DriverText(), "phone 2");
    EXPECT_TRUE(Lists("phone 1 at 127.0.0.1: driving robot 1")) << PhoneList();
    EXPECT_TRUE(Lists("phone 2 at 127.0.0.1: driving robot 2")) << PhoneList();

    Key(team->GetSafeHwnd(), QEvent::KeyPress, Qt::Key_D);
    first->Send("down walk-fl");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first->refusals.empty(); }, 3000));
    EXPECT_EQ(first->refusals.front(),
              "{\"t\":\"refused\",\"control\":\"walk-fl\",\"why\":\"desktop drives\"}");
    Key(team->GetSafeHwnd(), QEvent::KeyRelease, Qt::Key_D);
    EXPECT_TRUE(team->Robot(1).Drive().Walking()) << "the desktop's keys drive the selected robot only";
    second->StopHolding();
    second->Send("up walk-bwd");
    ASSERT_TRUE(WaitForMotions(1, 2));
    first->StopHolding();
    first->Send("up walk-fwd");
    QTest::qWait(100);
    EXPECT_EQ(MotionsOfAll(), (Motions{{kFwd, kTurnRight, kStop, kMarkerText}, {kBwd, kStop, kMarkerText}}));
}

// A robot's pictures and status go to the phones that chose it: with the first robot silent, its phone gets
// none while the second robot's phone sees its robot live.
TEST_F(TeamPhones, PicturesGoToThePhonesOfTheirRobot) {
    Start();
    auto watchesFirst = Connect();
    auto watchesSecond = Connect();
    Choose(*watchesSecond, 2);
    sims[0]->Pause();
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t before = team->Robot(1).ResultsShown();
        team->RunTick();
        ASSERT_TRUE(RunEventsUntil([&] { return team->Robot(1).ResultsShown() > before; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return watchesSecond->pictures == i + 1; }, 3000)) << i;
        QTest::qWait(20); // its "shown" is read before the next picture
    }
    EXPECT_TRUE(watchesSecond->LastHas("\"link\":\"Live\"")) << watchesSecond->texts.back();
    EXPECT_EQ(watchesFirst->pictures, 0);
    EXPECT_FALSE(watchesFirst->LastHas("\"link\":\"Live\"")) << watchesFirst->texts.back();
}

TEST_F(TeamPhones, AReloadedPageKeepsTheRobotItChose) {
    Start();
    const auto keys = PairPhone(Remote().PairingAddressFor(sims[0]->AddressText()));
    ASSERT_TRUE(keys);
    PhoneClient first(host, *keys);
    ASSERT_TRUE(first.WaitOpen());
    Choose(first, 2);
    PhoneClient reloaded(host, *keys);
    ASSERT_TRUE(reloaded.WaitOpen());
    EXPECT_NE(reloaded.texts.front().find("\"robot\":2,"), std::string::npos) << reloaded.texts.front();
    ASSERT_EQ(Remote().Phones().size(), 1u);
    EXPECT_EQ(Remote().Phones()[0].robot, 1);
}

TEST_F(TeamPhones, ThePKeyTurnsTheRemoteOnAndOffFromTheTeamAndItsView) {
    Start(false);
    EXPECT_EQ(team->RemoteWindow(), nullptr) << "nothing of the remote until it is used";
    Tap(team->GetSafeHwnd(), Qt::Key_P);
    ASSERT_NE(team->RemoteWindow(), nullptr);
    EXPECT_TRUE(team->RemoteWindow()->IsOn()) << team->RemoteWindow()->ErrorText();
    EXPECT_EQ(Remote().RobotCount(), 2);
    Tap(team->GetSafeHwnd(), Qt::Key_P);
    EXPECT_FALSE(team->RemoteWindow()->IsOn());
    Tap(team->GetSafeHwnd(), Qt::Key_F2);
    ASSERT_NE(team->ViewWindow(), nullptr);
    Tap(team->ViewWindow()->GetSafeHwnd(), Qt::Key_P);
    EXPECT_TRUE(team->RemoteWindow()->IsOn());
}

TEST_F(TeamPhones, ClosingTheTeamTurnsTheRemoteOffAndStopsTheRobotAPhoneDrove) {
    Start();
    auto phone = Connect();
    Choose(*phone, 2);
    phone->Send("down walk-fwd");
    phone->KeepHolding("walk-fwd");
    ASSERT_TRUE(WaitForMotions(1, 1));
    team->CloseDown(kTeamExitReason);
    EXPECT_FALSE(team->RemoteWindow()->IsOn());
    EXPECT_FALSE(team->Robot(1).Drive().Walking());
    EXPECT_EQ(LoggedUntil(*sims[1], kStop, "PLAY:ACTION:"), (std::vector<std::string>{kFwd, kStop}))
        << "one stop";
    for (const std::string& text : sims[0]->Commands())
        EXPECT_FALSE(text.starts_with("PLAY:ACTION:")) << text;
}

} // namespace
