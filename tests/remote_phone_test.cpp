// SPDX-License-Identifier: MIT
// The phone remote as a phone meets it, over loopback WebSockets, driving the stand-in robot through the
// drive owner: each control name's text in each panel, the watchdog over held walks, closed and silent
// sockets, phones and the desktop contending, and pictures for a phone that does not keep up.
#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "platform/Clipboard.h"
#include "platform/TestSeams.h"
#include "remote/PhoneControls.h"
#include "remote/PhoneRemote.h"
#include "remote/PhoneWatch.h"
#include "remote/RemoteWnd.h"
#include "tests/support/CountingRandom.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PhoneClient.h"
#include "tests/support/PhonePairing.h"
#include "tests/support/SimProcess.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each test gets its own simulated robot and remote, but g_commandLink and g_drive are globals
// that outlive the fixture, so SetUp and TearDown bring them to a known state. The phones and the
// remote share this thread's event loop: a message sent by a phone moves on only while a Qt wait
// runs, which is why nearly every step in the tests is followed by a wait.
class PhoneRemote : public testing::Test {
  protected:
    // A fatal failure here skips the test's body, but TearDown still runs. TurnOn answers with an
    // error text, so the empty string means success.
    void SetUp() override {
        ASSERT_TRUE(g_commandLink.CheckVersion(sim.Address()));
        g_drive.SetPanel(DrivePanel::Simple, nullptr);
        ASSERT_EQ(remote.TurnOn(sim.AddressText(), 0), "");
        // Port 0 leaves the choice of port to the system, so the host text can be built only once
        // TurnOn has succeeded. A test that turns the remote off and on again has to build it
        // anew.
        host = sim.AddressText() + ':' + std::to_string(remote.Port());
    }
    // The remote goes off while the link is still open, so that a stop for a walk still held can
    // reach the robot. The link closes last.
    void TearDown() override {
        remote.TurnOff();
        g_drive.Stop(DriveSource::Desktop("test"));
        g_commandLink.Close();
    }

    // Pairs over HTTP as a phone's page does.
    PhoneKeys Pair() {
        // A failed pairing is recorded as a test failure and gives empty keys instead of reading
        // an empty optional, so the test runs on and fails at its next check.
        const auto keys = PairPhone(remote.PairingAddressFor(sim.AddressText()));
        EXPECT_TRUE(keys);
        return keys.value_or(PhoneKeys{});
    }

    // Every call pairs anew, so two calls give two phones, numbered in the order they paired. A
    // test that needs two sockets on one session calls Pair once and hands the same keys to two
    // clients. With drawsPictures false the client does not report pictures as shown.
    std::unique_ptr<PhoneClient> Connect(bool drawsPictures = true) {
        auto phone = std::make_unique<PhoneClient>(host, Pair(), drawsPictures);
        EXPECT_TRUE(phone->WaitOpen());
        return phone;
    }

    // The robot's motion texts up to a marker sent now by the desktop.
    std::vector<std::string> Motions() {
        g_commandLink.SendText(kMarkerText);
        return MotionsUntilMarker(sim);
    }

    // Runs the event loop until the robot has logged count motion texts (or a while has passed).
    std::vector<std::string> WaitForMotions(std::size_t count, std::chrono::milliseconds within = 3s) {
        // The list is rebuilt from the whole log at each poll, so count is a total since the robot
        // started, not a number of new texts. The result may be shorter or longer than count, and
        // callers must check its size. Asking for one more than expected turns the call into a
        // check that nothing further came: WaitForMotions(3, 10ms) with a size of 2 means there
        // was no third text.
        std::vector<std::string> motions;
        (void)QTest::qWaitFor(
            [&] {
                motions.clear();
                // Other commands in the robot's log are passed over, so they cannot upset the
                // counts.
                for (const std::string& line : sim.Commands())
                    if (line.starts_with("PLAY:ACTION:"))
                        motions.push_back(line);
                return motions.size() >= count;
            },
            static_cast<int>(within.count()));
        return motions;
    }

    // Members are destroyed in reverse order, so the remote, declared after the robot, goes while
    // the robot still exists.
    SimProcess sim{{"--still"}};
    CPhoneRemote remote{g_drive, CountingRandom()};
    std::string host;
};

// Copies up to the terminating zero, so that texts compare by content with the lines read from the
// robot's log.
std::string Text(const MotionText& text) {
    return text.data();
}

} // namespace

// Drives the held walk with made-up times, so no case waits. The limit is 600 ms and is inclusive:
// a gap of exactly 600 ms is still in time, and 601 ms is silence.
TEST(PhoneWatch, GapsBetweenRepeatsStopTheWalkOnlyPastTheLimit) {
    // An hour past the clock's zero point, so no case works with the value of a
    // default-constructed time.
    const TickTime start = TickTime() + 1h;
    struct Case {
        const char* name;
        // Times are counted from the press, not from the repeat before. With {200, 400} and a
        // check at 1001 the gap is 1001 - 400 = 601 ms, so the walk is silent; with {590} and a
        // check at 1190 it is exactly 600 ms and is not.
        std::vector<int> repeatsMs;     // after the press
        // In the last case a repeat of the other walk comes at 300 and the check at 700. If it
        // counted, the gap would be 400 ms and the walk would live on; measured from the press it
        // is 700 ms, so the walk is silent.
        std::optional<int> otherWalkMs; // a repeat of a walk not held
        int checkMs;
        bool silent;
    };
    const Case cases[] = {
        {"just pressed", {}, {}, 0, false},
        {"no repeat, at the limit", {}, {}, 600, false},
        {"no repeat, past the limit", {}, {}, 601, true},
        {"repeats every 200 ms", {200, 400, 600, 800}, {}, 1000, false},
        {"a late repeat in time", {590}, {}, 1190, false},
        {"repeats that stopped", {200, 400}, {}, 1001, true},
        {"a repeat of another walk does not count", {}, 300, 700, true},
    };
    for (const Case& c : cases) {
        CHeldWalk held;
        held.Press(WalkMotion::Fwd, start);
        for (const int ms : c.repeatsMs)
            held.Repeat(WalkMotion::Fwd, start + std::chrono::milliseconds(ms));
        if (c.otherWalkMs)
            held.Repeat(WalkMotion::Bwd, start + std::chrono::milliseconds(*c.otherWalkMs));
        EXPECT_EQ(held.Silent(start + std::chrono::milliseconds(c.checkMs)), c.silent) << c.name;
    }
    // A released walk is not silent however long ago it was pressed. Otherwise the watchdog would
    // find a stop to send for a walk nobody holds.
    CHeldWalk released;
    released.Press(WalkMotion::Fwd, start);
    released.Release();
    EXPECT_FALSE(released.Silent(start + 10s));
}

// After a pause in the event loop, repeats may be waiting unread, so a check that comes late must
// not take their absence for silence.
TEST(PhoneWatch, ACheckAfterAHeldUpLoopJudgesNothing) {
    const TickTime start = TickTime() + 1h;
    CWatchPace pace;
    EXPECT_FALSE(pace.Judge(start)) << "the first check has nothing to go by";
    EXPECT_TRUE(pace.Judge(start + kWatchEvery));
    EXPECT_TRUE(pace.Judge(start + 2 * kWatchEvery));
    EXPECT_FALSE(pace.Judge(start + 2 * kWatchEvery + 2s)) << "held up";
    // Lateness is measured from the check before, not from a fixed timetable. This check comes one
    // kWatchEvery after the late one, so it judges again although the whole run is two seconds
    // behind.
    EXPECT_TRUE(pace.Judge(start + 3 * kWatchEvery + 2s)) << "the next one judges";
}

// Walks the whole table of controls once in each panel and compares the robot's log with the texts
// the drive code itself builds for that panel, so a control added to the table is tested with no
// change here.
TEST_F(PhoneRemote, EachControlNameSendsTheOpenPanelsText) {
    auto phone = Connect();
    // The clock moves on past the phone's motion pace between controls, once each has reached the robot.
    TickTime now = TickClockNow();
    SetTickClock([&now] { return now; });
    int style = 2;
    // The robot's log keeps growing across the panels. This is the number of texts already
    // checked, so each panel compares only the part after it.
    std::size_t offset = 0;
    std::size_t refusals = 0; // kicks outside the Soccer panel: none reaches the robot, the page hears why
    for (const DrivePanel panel : {DrivePanel::Simple, DrivePanel::Soccer, DrivePanel::Complex}) {
        g_drive.SetPanel(panel, panel == DrivePanel::Simple ? nullptr : &style);
        // Has to agree with the style given to SetPanel: the Simple panel has none, and its walk
        // texts are built without one.
        const std::optional<int> walkStyle =
            panel == DrivePanel::Simple ? std::nullopt : std::optional<int>(style);
        // Nothing else a page may send reaches the robot; sent first, these are read before the rest.
        for (const char* hostile : {"down PLAY:ACTION:SIT", "tap PLAY:ACTION:LIE", "PLAY:ACTION:SIT",
                                    "tap walk-fwd", "down sit", "\x01\x02", "tap stop extra"})
            phone->Send(hostile);
        std::vector<std::string> expected;
        for (const NamedPhoneControl& named : PhoneControls()) {
            const PhoneControl& control = named.control;
            switch (control.kind) {
            // A press and its release are two texts at the robot, the walk and then the stop, so
            // each walk adds two to the expected list.
            case PhoneControl::Kind::Walk:
                phone->Send("down " + std::string(named.name));
                phone->Send("up " + std::string(named.name));
                expected.push_back(Text(WalkText(control.walk, walkStyle)));
                expected.push_back(kStopWalkText);
                break;
            case PhoneControl::Kind::Stop:
                phone->Send("tap stop");
                expected.push_back(kStopWalkText);
                break;
            case PhoneControl::Kind::Pose:
                phone->Send("tap " + std::string(named.name));
                expected.push_back(PostureText(control.posture));
                break;
            case PhoneControl::Kind::Kick:
                phone->Send("tap " + std::string(named.name));
                // A kick in another panel adds nothing to the expected list. It is counted as a
                // refusal instead, and the wait below looks for the phone to hear of it.
                if (panel == DrivePanel::Soccer)
                    expected.push_back(KickText(control.kick));
                else
                    ++refusals;
                break;
            }
            (void)WaitForMotions(offset + expected.size());
            // Refusals add up over all the panels and are not cleared between them. Waiting here
            // makes sure a refused kick was dealt with before the clock moves on to the next
            // control.
            EXPECT_TRUE(QTest::qWaitFor([&] { return phone->refusals.size() >= refusals; }, 3000));
            now += kMotionEvery;
        }
        (void)WaitForMotions(offset + expected.size());
        // Gives a surplus text time to arrive. Without this pause the log could be read just as
        // the expected count is reached, and an extra motion would go unseen.
        QTest::qWait(150);
        const std::vector<std::string> motions = WaitForMotions(offset + expected.size());
        ASSERT_EQ(motions.size(), offset + expected.size()) << "panel " << static_cast<int>(panel);
        EXPECT_EQ(
            std::vector<std::string>(motions.begin() + static_cast<std::ptrdiff_t>(offset), motions.end()),
            expected)
            << "panel " << static_cast<int>(panel);
        offset = motions.size();
    }
    SetTickClock({});
}

// Runs on the real clock, unlike the other watchdog tests, so it also shows that the remote's own
// checks run without a call to Watch.
TEST_F(PhoneRemote, AHeldWalkWhoseRepeatsStopEndsWithOneStop) {
    auto phone = Connect();
    phone->Send("down walk-fwd");
    const auto start = std::chrono::steady_clock::now();
    // One second is longer than the silence limit, so the walk survives this loop only if the
    // repeats count.
    while (std::chrono::steady_clock::now() - start < 1s) {
        QTest::qWait(static_cast<int>(kHeldRepeat.count()));
        phone->Send("held walk-fwd");
    }
    // Repeats are for the watchdog alone and send the robot nothing, so the log still holds the
    // single walk text.
    EXPECT_EQ(WaitForMotions(1, 10ms),
              std::vector<std::string>{Text(WalkText(WalkMotion::Fwd, std::nullopt))})
        << "repeats every 200 ms keep it walking";
    const auto lastRepeat = std::chrono::steady_clock::now();
    const std::vector<std::string> motions = WaitForMotions(2, 3s);
    const auto stoppedAfter = std::chrono::steady_clock::now() - lastRepeat;
    EXPECT_EQ(motions,
              (std::vector<std::string>{Text(WalkText(WalkMotion::Fwd, std::nullopt)), kStopWalkText}));
    // lastRepeat is read a little after the repeat was really sent, so the measured time can fall
    // slightly short of the limit; the 50 ms allow for that. The upper bound leaves room for the
    // check's interval and a slow machine.
    EXPECT_GE(stoppedAfter, kHeldSilence - 50ms);
    EXPECT_LE(stoppedAfter, 2s);
    QTest::qWait(300);
    EXPECT_EQ(WaitForMotions(3, 10ms).size(), 2u) << "one stop";
}

// The walk has to be at the robot before the socket closes, or the test would show nothing about
// stopping it. Closing the page ends the connection but not the pairing, so the phone stays in the
// list as not connected.
TEST_F(PhoneRemote, ASocketClosedWhileDrivingStopsTheRobotOnce) {
    auto phone = Connect();
    phone->Send("down walk-bwd");
    ASSERT_EQ(WaitForMotions(1).size(), 1u);
    phone->Close();
    EXPECT_EQ(WaitForMotions(2).back(), kStopWalkText);
    QTest::qWait(300);
    EXPECT_EQ(WaitForMotions(3, 10ms).size(), 2u) << "one stop";
    ASSERT_EQ(remote.Phones().size(), 1u) << "still paired";
    EXPECT_FALSE(remote.Phones()[0].connected);
}

TEST_F(PhoneRemote, LeavingThePageStopsAndAWalkThatIsNotHeldIsLeftAlone) {
    auto phone = Connect();
    phone->Send("down turn-left");
    phone->Send("leave");
    EXPECT_EQ(WaitForMotions(2),
              (std::vector<std::string>{Text(WalkText(WalkMotion::TurnLeft, std::nullopt)), kStopWalkText}));
    // The first leave already ended the walk, so a second one and a late release find nothing
    // held. A stop sent for either could end a walk that someone else had started since.
    phone->Send("leave");
    phone->Send("up turn-left");
    QTest::qWait(300);
    EXPECT_EQ(WaitForMotions(3, 10ms).size(), 2u);
}

TEST_F(PhoneRemote, APhoneThatAnswersNoPingIsDroppedAndStopsTheRobot) {
    auto phone = Connect();
    phone->Send("down walk-fwd");
    ASSERT_EQ(WaitForMotions(1).size(), 1u);
    // The clock jumps past the ping limit with no answer read: the first check after the jump was held up and
    // judges nothing; the next one drops the phone.
    TickTime now = TickClockNow();
    SetTickClock([&now] { return now; });
    // This check is the one the jump is measured from. Without it the next check would be the
    // first, which judges nothing for a different reason.
    remote.Watch(now);
    now += kPongSilence + 1s;
    remote.Watch(now);
    EXPECT_TRUE(remote.Phones()[0].connected) << "a held-up check judges nothing";
    now += kWatchEvery;
    remote.Watch(now);
    EXPECT_EQ(WaitForMotions(2).back(), kStopWalkText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !remote.Phones()[0].connected; }, 3000));
    // The clock reads now through a reference, so the real clock has to be back before that local
    // goes.
    SetTickClock({});
}

TEST_F(PhoneRemote, AHeldUpLoopReadsTheRepeatsThatCameBeforeJudging) {
    auto phone = Connect();
    TickTime now = TickClockNow();
    SetTickClock([&now] { return now; });
    phone->Send("down walk-fwd");
    ASSERT_EQ(WaitForMotions(1).size(), 1u);
    remote.Watch(now);
    now += kWatchEvery;
    remote.Watch(now);
    // A repeat is on its way while the loop is held up for two seconds.
    phone->Send("held walk-fwd");
    now += 2s;
    remote.Watch(now);
    // The clock stands still during this wait, so the repeat is taken as having come at the time
    // of the late check, not at the time it was sent.
    QTest::qWait(100); // the loop runs again: the repeat is read
    now += kWatchEvery;
    remote.Watch(now);
    EXPECT_EQ(WaitForMotions(2, 200ms).size(), 1u) << "no stop for a repeat that was waiting to be read";
    // The repeat was read one kWatchEvery ago, so the gap is now kWatchEvery + kHeldSilence, which
    // is past the limit.
    now += kHeldSilence;
    remote.Watch(now);
    EXPECT_EQ(WaitForMotions(2).back(), kStopWalkText) << "silence after it stops the walk";
    SetTickClock({});
}

// A phone may not take a walk from another phone, the desktop may take it from a phone, and a stop
// acts whoever drives.
TEST_F(PhoneRemote, TwoPhonesAndTheDesktopContendByTheDriveOwnersRules) {
    auto first = Connect();
    auto second = Connect();
    first->Send("down walk-fwd");
    // The waits below can last longer than the silence limit. Without repeats the watchdog could
    // end this walk, and the second phone would no longer be contending with anyone.
    first->KeepHolding("walk-fwd");
    ASSERT_EQ(WaitForMotions(1).size(), 1u);
    second->Send("down walk-bwd");
    second->Send("up walk-bwd");
    QTest::qWait(200);
    EXPECT_EQ(WaitForMotions(2, 10ms).size(), 1u) << "the second phone may not take over a walk";
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->Driver() == "phone 1"; }, 2000)) << second->texts.back();
    ASSERT_FALSE(second->refusals.empty());
    EXPECT_EQ(second->refusals[0], "{\"t\":\"refused\",\"control\":\"walk-bwd\",\"why\":\"phone 1 drives\"}");
    const auto phones = remote.Phones();
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_TRUE(phones[0].driving);
    EXPECT_FALSE(phones[1].driving);

    EXPECT_EQ(g_drive.Walk(DriveSource::Desktop("test"), WalkMotion::TurnRight), DriveResult::Sent);
    first->Send("up walk-fwd");
    QTest::qWait(200);
    // The two texts are the first phone's walk and the desktop's: taking over sends no stop in
    // between, and a release counts only for the one who still drives.
    EXPECT_EQ(WaitForMotions(3, 10ms).size(), 2u)
        << "the first phone's release does not stop the desktop's walk";
    second->Send("tap stop");
    EXPECT_EQ(WaitForMotions(3).back(), kStopWalkText) << "every stop acts at once";
}

TEST_F(PhoneRemote, ASlowPhoneGetsNoMoreThanTwoPicturesAheadAndTheOthersGetEveryOne) {
    auto slow = Connect(false);
    auto quick = Connect(true);
    PhotoBuffer picture{};
    // The cast keeps the low eight bits, so the pattern wraps round: byte 19 is 247, and byte 20
    // is 260 - 256 = 4.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 13);
    constexpr int kTicks = 10;
    for (int i = 0; i < kTicks; ++i) {
        PanelTick tick;
        tick.picture = &picture;
        tick.lastPicture = TickClockNow();
        remote.TakeTick(tick);
        // Read after TakeTick but before the event loop runs, so the new picture has not been
        // received yet. The wait asks for exactly one more, and a picture sent twice would fail it
        // if both had arrived.
        const int before = quick->pictures;
        EXPECT_TRUE(QTest::qWaitFor([&] { return quick->pictures == before + 1; }, 2000)) << i;
        QTest::qWait(20); // the quick phone's "shown" is read
    }
    EXPECT_EQ(quick->pictures, kTicks);
    // This client reports nothing as shown, so after the first pictures no more are sent to it,
    // while the ten ticks go on for the other phone.
    EXPECT_EQ(slow->pictures, static_cast<int>(kMostUnshownPictures));
}

TEST_F(PhoneRemote, APhoneClaimingEveryPictureDrawnStillGetsNoMoreThanTwoAhead) {
    auto phone = Connect(false);
    PhotoBuffer picture{};
    for (int i = 0; i < 6; ++i) {
        PanelTick tick;
        tick.picture = &picture;
        tick.lastPicture = TickClockNow();
        remote.TakeTick(tick);
        // The claim goes far beyond the pictures sent. If it were taken at its word, all six ticks
        // would bring a picture; the count must stay at the same bound as for a phone that reports
        // nothing.
        phone->Send("shown 4294967295");
        QTest::qWait(30);
    }
    EXPECT_EQ(phone->pictures, static_cast<int>(kMostUnshownPictures));
}

// The panels' phones see the status as ever: no robot to choose, and a robot they cannot have is refused.
TEST_F(PhoneRemote, OneRobotsStatusNamesNoRobotToChoose) {
    auto phone = Connect();
    // The first text after the socket opens is the status. It is kept apart from the last one, so
    // both ends of the test are checked for a robot entry.
    const std::string first = phone->texts.front();
    EXPECT_EQ(first.find("\"robot"), std::string::npos) << first;
    EXPECT_TRUE(first.ends_with(",\"panel\":\"simple\"}")) << first;
    phone->Send("robot 1");
    phone->Send("robot 2");
    phone->Send("down walk-fwd");
    EXPECT_EQ(WaitForMotions(1).size(), 1u) << "it drives its one robot still";
    ASSERT_EQ(remote.Phones().size(), 1u);
    EXPECT_EQ(remote.Phones()[0].robot, 0);
    EXPECT_EQ(phone->texts.back().find("\"robot"), std::string::npos) << phone->texts.back();
}

TEST_F(PhoneRemote, ATapFloodReachesTheRobotAtTheMotionPaceAndStopsAreNeverHeldBack) {
    auto phone = Connect();
    TickTime now = TickClockNow();
    SetTickClock([&now] { return now; });
    struct Step {
        const char* name;
        int taps;                 // alternately "tap stand" and "tap sit", all at one time
        int stops;                // "tap stop" after them
        std::size_t motionsAfter; // in all, at the robot
    };
    // The clock moves one interval after each step, so the third runs two intervals after the
    // burst and has earned two motions. Four stops and two motions make the burst plus 6; the
    // other 18 of its 20 taps are refused.
    const Step steps[] = {
        {"a burst at one instant", 50, 0, static_cast<std::size_t>(kMotionBurst)},
        {"stops at the same instant", 0, 4, static_cast<std::size_t>(kMotionBurst) + 4},
        {"two more, two intervals later", 20, 0, static_cast<std::size_t>(kMotionBurst) + 6},
    };
    for (const Step& step : steps) {
        for (int i = 0; i < step.taps; ++i)
            phone->Send(i % 2 ? "tap sit" : "tap stand");
        for (int i = 0; i < step.stops; ++i)
            phone->Send("tap stop");
        (void)WaitForMotions(step.motionsAfter + 1, 500ms);
        // The wait above asks for one text more than allowed and gives it half a second, so a tap
        // that slipped past the pace would show up in this count.
        EXPECT_EQ(WaitForMotions(step.motionsAfter, 10ms).size(), step.motionsAfter) << step.name;
        now += kMotionEvery;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !phone->refusals.empty(); }, 1000));
    EXPECT_NE(phone->refusals.front().find("\"why\":\"too fast\""), std::string::npos)
        << phone->refusals.front();
    SetTickClock({});
}

// SendRaw passes the bytes on as they are, so the test chooses the signature itself. One rightly
// signed message must act first, otherwise the silence after the others would prove nothing.
TEST_F(PhoneRemote, UnsignedWronglySignedAndReplayedMessagesMoveNothing) {
    const PhoneKeys keys = Pair();
    PhoneClient phone(host, keys);
    ASSERT_TRUE(phone.WaitOpen());
    CPageSigner signer(keys.key);
    const std::string signedSit = signer.Sign("tap sit");
    Sha256Digest otherKey = keys.key;
    otherKey[0] ^= 1;
    std::string tampered = signer.Sign("tap lie");
    // Both words have three letters, so only the text changes: the signature in front of it is
    // still the one made for "tap lie".
    tampered.replace(tampered.size() - 3, 3, "sit");
    phone.SendRaw(signedSit);
    ASSERT_EQ(WaitForMotions(1).size(), 1u) << "a signed message acts";
    for (const std::string& hostile :
         {std::string("tap sit"), signedSit, CPageSigner(otherKey).Sign("tap lie"), tampered,
          "99999999999999999 " + std::string(64, '0') + " tap sit"})
        phone.SendRaw(hostile);
    QTest::qWait(300);
    EXPECT_EQ(WaitForMotions(2, 10ms).size(), 1u);
    EXPECT_TRUE(phone.Open()) << "ignored, not dropped";
}

// Both clients use the same keys, so they are one phone with one session. The newer socket wins,
// and the list keeps a single entry.
TEST_F(PhoneRemote, AReloadedPageReplacesItsOldSocketAndAForgottenPhoneMustPairAgain) {
    const PhoneKeys keys = Pair();
    PhoneClient first(host, keys);
    ASSERT_TRUE(first.WaitOpen());
    PhoneClient reloaded(host, keys);
    ASSERT_TRUE(reloaded.WaitOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.Open(); }, 3000)) << "one socket per session";
    ASSERT_EQ(remote.Phones().size(), 1u);
    EXPECT_EQ(remote.Phones()[0].address, "127.0.0.1");
    EXPECT_TRUE(remote.Phones()[0].connected);

    remote.Forget(remote.Phones()[0].number);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reloaded.Open(); }, 3000));
    EXPECT_TRUE(remote.Phones().empty());
    // The keys are unchanged, but their session went with Forget, so this client never receives
    // even the first status.
    PhoneClient again(host, keys);
    QTest::qWait(300);
    EXPECT_TRUE(again.texts.empty()) << "a forgotten session opens nothing";
}

TEST_F(PhoneRemote, TurningOffForgetsThePhonesAndStopsTheOneDriving) {
    auto phone = Connect();
    // A second pairing that opens no socket. Its session is tried after the remote has been off
    // and on, which shows that phones without a connection are forgotten too.
    const PhoneKeys cookie = Pair();
    phone->Send("down walk-fl");
    ASSERT_EQ(WaitForMotions(1).size(), 1u);
    remote.TurnOff();
    EXPECT_FALSE(remote.IsOn());
    EXPECT_EQ(WaitForMotions(2).back(), kStopWalkText);
    EXPECT_TRUE(remote.Phones().empty());
    ASSERT_EQ(remote.TurnOn(sim.AddressText(), 0), "");
    host = sim.AddressText() + ':' + std::to_string(remote.Port());
    PhoneClient forgotten(host, cookie);
    QTest::qWait(300);
    EXPECT_TRUE(forgotten.texts.empty()) << "an old session opens nothing";
    EXPECT_TRUE(remote.Phones().empty());
}

TEST(RemoteWindow, ShowsThePairingAddressAndAPortInUseAndTurnsOff) {
    CFrameWnd owner;
    ASSERT_TRUE(owner.Create("owner", nullptr, 200, 100));
    CRemoteWnd window(g_drive);
    // Port 0 picks a free port; a second window on the same one finds it taken.
    ASSERT_TRUE(window.TurnOn(owner, {"127.0.96.1", 0})) << window.ErrorText();
    // rfind with position 0 looks only at the start of the text, so a result of 0 means the
    // address begins with this prefix.
    EXPECT_EQ(window.ShownAddress().rfind(
                  "http://127.0.96.1:" + std::to_string(window.Remote().Port()) + "/pair#", 0),
              0u)
        << window.ShownAddress();
    // The 6 is the length of "/pair#". Together with the check above, this fixes the whole address
    // as prefix, port and secret, with nothing after them.
    EXPECT_EQ(window.ShownAddress().size(), std::string("http://127.0.96.1:").size() +
                                                std::to_string(window.Remote().Port()).size() + 6 +
                                                kPairingSecretChars);
    ASSERT_NE(window.GetDlgItem(kRemoteAddressText), nullptr);
    EXPECT_EQ(window.GetDlgItem(kRemoteAddressText)->GetWindowText(), window.ShownAddress()) << "whole";
    ClickControl(window, kRemoteCopyButton);
    EXPECT_EQ(GetClipboardText(), window.ShownAddress());

    // A paired phone is listed with its address, and Forget ends its session.
    const auto keys = PairPhone(window.ShownAddress());
    ASSERT_TRUE(keys);
    ASSERT_NE(window.GetDlgItem(kRemotePhoneList), nullptr);
    // The pairing went over HTTP and no WebSocket was opened, so the phone is listed but its page
    // counts as closed.
    EXPECT_NE(window.GetDlgItem(kRemotePhoneList)->GetWindowText().find("phone 1 at 127.0.0.1: page closed"),
              std::string::npos)
        << window.GetDlgItem(kRemotePhoneList)->GetWindowText();
    ClickControl(window, kRemoteForgetButton);
    EXPECT_TRUE(window.Remote().Phones().empty());
    EXPECT_EQ(window.GetDlgItem(kRemotePhoneList)->GetWindowText(), "Phones: none");

    CRemoteWnd busy(g_drive);
    EXPECT_FALSE(busy.TurnOn(owner, {"127.0.96.1", window.Remote().Port()}));
    EXPECT_FALSE(busy.IsOn());
    EXPECT_NE(
        busy.ErrorText().find("Cannot listen on 127.0.96.1 port " + std::to_string(window.Remote().Port())),
        std::string::npos)
        << busy.ErrorText();
    EXPECT_EQ(busy.GetDlgItem(kRemoteError)->GetWindowText(), busy.ErrorText());

    // Noted before turning off, so that the connection attempt at the end tries the port that was
    // really in use.
    const std::uint16_t port = window.Remote().Port();
    window.TurnOff();
    EXPECT_FALSE(window.IsOn());
    EXPECT_EQ(window.GetDlgItem(kRemoteAddressText)->GetWindowText(), "The phone remote is off.");
    QTcpSocket socket;
    socket.connectToHost("127.0.96.1", port);
    EXPECT_FALSE(socket.waitForConnected(1000)) << "nothing listens once off";
    owner.DestroyWindow();
}
