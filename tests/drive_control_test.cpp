// SPDX-License-Identifier: MIT
// The drive owner against the stand-in robot: who may drive when several sources ask, what each asks for
// sends in the open panel, and each stop rule once per kind of source.
#include "drive/DriveControl.h"
#include "drive/Robot.h"
#include "link/LinkSocket.h"
#include "platform/TestSeams.h"
#include "tests/support/CaseName.h"
#include "tests/support/MotionLog.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The robot these tests drive: only its command connection is used, and its worker never runs.
CRobot robot(nullptr);

// The label tells what was pressed and ends up in the command log, but it doesn't make a different
// driver: a walk by the source "typed" is expected to match kKeys. Phones do differ by number, so
// phone 1 and phone 2 compete with each other.
const DriveSource kKeys = DriveSource::Desktop("key W");
const DriveSource kButton = DriveSource::Desktop("button Stop");
const DriveSource kPad(DriveSourceKind::Pad, 0, "pad");
const DriveSource kPhone1(DriveSourceKind::Phone, 1, "phone 1");
const DriveSource kPhone2(DriveSourceKind::Phone, 2, "phone 2");

// These are the texts of the Simple panel, which carry no style. In the Complex panel the same
// forward walk goes out as WALK.STYLE7, after the fixture's walkStyle.
constexpr const char* kWalk = "PLAY:ACTION:WALK:0:10000";
constexpr const char* kBack = "PLAY:ACTION:WALK:-180:10000";
constexpr const char* kStop = "PLAY:ACTION:STOP_WALK";

// One contest: before sets up who drives, ask is the request under test, and the rest is what must
// come of it. driverAfter points to one of the constants above, so it stays valid for the whole
// run.
struct ContestCase {
    const char* name;
    DrivePanel panel;
    std::function<void(CDriveControl&)> before; // who drives before the ask
    std::function<DriveResult(CDriveControl&)> ask;
    DriveResult result;
    std::vector<std::string> sent;  // everything the robot got, before and ask
    const DriveSource* driverAfter; // null: nobody drives
};

void PrintTo(const ContestCase& c, std::ostream* out) {
    *out << c.name;
}

// The before step of the cases that start with no driver. The test calls before without checking
// it, so the function must not be empty.
void Nobody(CDriveControl&) {}

// A pad or a phone is refused while another source drives, whereas the desktop takes over at once
// and a stop is accepted from a source that isn't driving. Refused and unavailable asks send
// nothing, so those rows list just what before sent. A kick or a head move doesn't make its source
// the driver, and a posture ends the drive of the source that asked for it.
const ContestCase kContests[] = {
    {"APadWalksWhileNobodyDrives",
     DrivePanel::Simple,
     Nobody,
     [](CDriveControl& d) { return d.Walk(kPad, WalkMotion::Fwd); },
     DriveResult::Sent,
     {kWalk},
     &kPad},
    {"APhoneCannotTakeOverThePadsWalk",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kPad, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Walk(kPhone1, WalkMotion::Bwd); },
     DriveResult::Refused,
     {kWalk},
     &kPad},
    {"TheSourceThatDrivesChangesItsWalk",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kPhone1, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Walk(kPhone1, WalkMotion::Bwd); },
     DriveResult::Sent,
     {kWalk, kBack},
     &kPhone1},
    {"TheDesktopAlwaysActsAtOnce",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kPhone1, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Walk(kKeys, WalkMotion::Bwd); },
     DriveResult::Sent,
     {kWalk, kBack},
     &kKeys},
    {"APadCannotTakeOverTheDesktopsWalk",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kKeys, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Walk(kPad, WalkMotion::Bwd); },
     DriveResult::Refused,
     {kWalk},
     &kKeys},
    {"AStopFromAnySourceActsAndEndsTheDrive",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kKeys, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Stop(kPhone2); },
     DriveResult::Sent,
     {kWalk, kStop},
     nullptr},
    {"AfterAStopAnotherSourceMayWalk",
     DrivePanel::Simple,
     [](CDriveControl& d) {
         d.Walk(kKeys, WalkMotion::Fwd);
         // The stop comes from a different desktop source than the walk and still ends the drive.
         // Without it phone 2 would be refused.
         d.Stop(kButton);
     },
     [](CDriveControl& d) { return d.Walk(kPhone2, WalkMotion::Bwd); },
     DriveResult::Sent,
     {kWalk, kStop, kBack},
     &kPhone2},
    {"APostureWaitsLikeAWalk",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kPhone1, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Pose(kPhone2, Posture::Sit); },
     DriveResult::Refused,
     {kWalk},
     &kPhone1},
    {"APostureEndsTheWalkOfItsOwnSource",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kPhone1, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Pose(kPhone1, Posture::Sit); },
     DriveResult::Sent,
     {kWalk, "PLAY:ACTION:SIT"},
     nullptr},
    {"AKickOnlyInTheSoccerPanel",
     DrivePanel::Complex,
     Nobody,
     [](CDriveControl& d) { return d.KickBall(kPad, Kick::PawLeft); },
     DriveResult::Unavailable,
     {},
     nullptr},
    {"AKickInTheSoccerPanel",
     DrivePanel::Soccer,
     Nobody,
     [](CDriveControl& d) { return d.KickBall(kPad, Kick::PawRight); },
     DriveResult::Sent,
     {"PLAY:ACTION:KICK:-10:300"},
     nullptr},
    {"AHeadMoveOnlyInTheComplexPanel",
     DrivePanel::Soccer,
     Nobody,
     [](CDriveControl& d) { return d.Look(kPhone1, HeadMove::Up); },
     DriveResult::Unavailable,
     {},
     nullptr},
    {"AHeadMoveLeavesTheWalkGoing",
     DrivePanel::Complex,
     [](CDriveControl& d) { d.Walk(kPad, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.Look(kPad, HeadMove::DownRight); },
     DriveResult::Sent,
     {"PLAY:ACTION:WALK.STYLE7:0:10000", "PLAY:ACTION:MOVE.HEAD.FAST:-60:-45"},
     &kPad},
    {"ATypedWalkDrivesLikeAnyOther",
     DrivePanel::Simple,
     Nobody,
     [](CDriveControl& d) { return d.SendText(DriveSource::Desktop("typed"), "PLAY:ACTION:TURN:10000"); },
     DriveResult::Sent,
     {"PLAY:ACTION:TURN:10000"},
     &kKeys},
    {"ATypedWalkOfAnotherSourceWaits",
     DrivePanel::Simple,
     [](CDriveControl& d) { d.Walk(kKeys, WalkMotion::Fwd); },
     [](CDriveControl& d) { return d.SendText(kPhone1, "PLAY:ACTION:WALK:45:10000"); },
     DriveResult::Refused,
     {kWalk},
     &kKeys},
};

class DriveControlTest : public testing::Test {
  protected:
    DriveControlTest() {
        // The robot is a global shared by the tests in this file, so a driver left over from the
        // previous test has to be cleared first.
        robot.Drive().Reset();
        // This opens the command connection to the simulator. The simulator is a member, so it is
        // already running when the constructor's body starts.
        EXPECT_TRUE(robot.Link().Command().CheckVersion(sim.Address()));
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    ~DriveControlTest() override {
        // The interceptor holds this fixture's address and must go before the fixture does. The
        // body of the destructor runs ahead of the members' destruction, so the connection is also
        // closed while the simulator still exists.
        SetMessageBoxInterceptor(nullptr);
        robot.Link().Command().Close();
    }

    // What the robot got, up to a marker sent past the owner's rules.
    std::vector<std::string> Sent() {
        robot.Link().Command().SendText(kMarkerText);
        // Reading up to the marker proves that nothing more is on its way, without a fixed pause.
        // The marker comes last in the list and is taken off again; the check is there because
        // pop_back on an empty vector is undefined.
        std::vector<std::string> sent = MotionsUntilMarker(sim);
        if (!sent.empty())
            sent.pop_back();
        return sent;
    }

    SimProcess sim{{"--still"}};
    std::vector<std::string> boxes;
    // The drive gets the address of this value, not a copy, so it has to stay alive while a panel
    // that uses it is set.
    int walkStyle = 7;
};

class DriveContests : public DriveControlTest, public testing::WithParamInterface<ContestCase> {};

} // namespace

TEST_P(DriveContests, OneSourceDrivesAtATime) {
    const ContestCase& c = GetParam();
    // The Simple panel has no walk styles and gets a null pointer; the other two get the fixture's
    // style.
    robot.Drive().SetPanel(c.panel, c.panel == DrivePanel::Simple ? nullptr : &walkStyle);
    c.before(robot.Drive());
    EXPECT_EQ(c.ask(robot.Drive()), c.result);
    // Collected after the ask, so the list holds the texts of both steps in the order they were
    // sent.
    EXPECT_EQ(Sent(), c.sent);
    const std::optional<DriveSource> driver = robot.Drive().Driver();
    // Fatal on purpose: the comparison below dereferences driverAfter, which is null when nobody
    // should be driving.
    ASSERT_EQ(driver.has_value(), c.driverAfter != nullptr);
    if (driver) {
        EXPECT_TRUE(driver->SameAs(*c.driverAfter));
    }
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(DriveControl, DriveContests, testing::ValuesIn(kContests),
                         NameFrom<&ContestCase::name>());

TEST_F(DriveControlTest, ASourceGoneStopsOnlyTheWalkItDrovesAndOnlyOnce) {
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    robot.Drive().Walk(kPhone1, WalkMotion::Fwd);
    // Sources that aren't driving return false and send nothing. Phone 1's first departure sends
    // the stop and ends the drive, so its second finds nothing to stop. The pad's walk then
    // repeats this for another kind of source, giving four texts in all.
    EXPECT_FALSE(robot.Drive().SourceGone(kPhone2)); // another phone going away leaves the walk
    EXPECT_FALSE(robot.Drive().SourceGone(kPad));
    EXPECT_TRUE(robot.Drive().SourceGone(kPhone1));
    EXPECT_FALSE(robot.Drive().SourceGone(kPhone1));
    robot.Drive().Walk(kPad, WalkMotion::Bwd);
    EXPECT_TRUE(robot.Drive().SourceGone(kPad));
    EXPECT_EQ(Sent(), (std::vector<std::string>{kWalk, kStop, kBack, kStop}));
}

TEST_F(DriveControlTest, TheKeysFocusLostStopsTheDesktopsWalkOnceWhileAKeyIsHeld) {
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    // The key press starts the walk. The first loss of focus stops it and uses up the held key, so
    // the second sends nothing, and neither does the release that comes later, although it still
    // counts as driving's.
    EXPECT_TRUE(robot.Drive().Key(WM_KEYDOWN, 'W', 0));
    robot.Drive().Deactivated(nullptr);
    robot.Drive().Deactivated(nullptr);
    EXPECT_TRUE(robot.Drive().Key(WM_KEYUP, 'W', 0)); // driving's, though spent by the lost focus
    robot.Drive().Walk(kPad, WalkMotion::Fwd);
    // Three losses of focus make one stop in total. If this one sent another, the list would have
    // a fourth text and the pad would no longer be the driver.
    robot.Drive().Deactivated(nullptr); // no key held: the pad's walk is the pad's to stop
    EXPECT_EQ(Sent(), (std::vector<std::string>{kWalk, kStop, kWalk}));
    EXPECT_TRUE(robot.Drive().Driver()->SameAs(kPad));
}

// One call says whether a key message was driving's; those that are not send nothing.
TEST_F(DriveControlTest, AKeyMessageIsTakenOnlyWhenItIsDrivings) {
    struct KeyCase {
        unsigned message;
        int key;
        int flags;
        bool taken;
    };
    // The rows run in order on one drive, so held keys carry over. W with Shift starts the walk,
    // its auto-repeat is taken but sends nothing, and its release stops the walk even with Ctrl
    // down. The stop key at the end sends a stop although nothing is walking. That gives walk,
    // stop, stop.
    const KeyCase cases[] = {
        {WM_KEYDOWN, 'S', kKeyControl, false}, // Ctrl+S is the snapshot's
        {WM_KEYDOWN, 'X', kKeyAlt, false},
        {WM_KEYDOWN, 'P', 0, false},
        {WM_TIMER, 'W', 0, false},
        {WM_KEYDOWN, 'W', kKeyShift, true},
        {WM_KEYDOWN, 'W', kKeyAutoRepeat, true},
        {WM_KEYUP, 'W', kKeyControl, true},
        {WM_KEYUP, 'P', 0, false},
        {WM_KEYDOWN, kStopKey, 0, true},
    };
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    for (const KeyCase& c : cases)
        EXPECT_EQ(robot.Drive().Key(c.message, c.key, c.flags), c.taken)
            << c.message << " " << static_cast<char>(c.key) << " " << c.flags;
    EXPECT_EQ(Sent(), (std::vector<std::string>{kWalk, kStop, kStop}));
}

TEST_F(DriveControlTest, TheBlindDrivingStopFallsDueThreeSecondsAfterTheLaterOfPictureAndWalk) {
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    // The picture is already ten seconds old, so the walk is the later of the two and sets the
    // deadline. With nobody walking there is no deadline, however old the picture is.
    const TickTime picture = TickClockNow() - 10s;
    EXPECT_EQ(robot.Drive().BlindStopDue(picture), std::nullopt);
    robot.Drive().Walk(kPhone1, WalkMotion::Fwd);
    // The due time is worked out from the recorded moment of sending and not from a second look at
    // the clock, so the equality below can be exact.
    const TickTime walked = *robot.Drive().LastWalkSent();
    EXPECT_EQ(robot.Drive().BlindStopDue(picture), walked + kBlindDrivingLimit);
    // The times are passed in, so the test needs no waiting. At 2.9 seconds nothing happens, at
    // exactly 3 the stop goes out, and at 4 the walk has already ended, so no second stop follows.
    robot.Drive().EndTick(walked + 2900ms, picture);
    robot.Drive().EndTick(walked + 3s, picture);
    robot.Drive().EndTick(walked + 4s, picture);
    EXPECT_EQ(Sent(), (std::vector<std::string>{kWalk, kStop}));
    EXPECT_EQ(robot.Drive().BlindStopDue(picture), std::nullopt);
}

TEST_F(DriveControlTest, ExitStopsOnlyARobotLeftWalkingAndNamesWhyInTheLog) {
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    // Nothing is walking yet, so the call returns false and sends nothing. The same holds after
    // the first stop below, which is why two calls for "signal" give a single STOP_WALK.
    EXPECT_FALSE(robot.Drive().FailSafeStop("exit"));
    robot.Drive().Walk(kPad, WalkMotion::Fwd);
    EXPECT_TRUE(robot.Drive().FailSafeStop("signal"));
    EXPECT_FALSE(robot.Drive().FailSafeStop("signal"));
    EXPECT_EQ(Sent(), (std::vector<std::string>{kWalk, kStop}));
    const CCommandLog& log = *robot.Link().Command().CommandLog();
    // Sent() has added its marker as the newest entry, so the walk is third from the end and the
    // stop second. The minimum of three also keeps the unsigned subtractions from wrapping round.
    ASSERT_GE(log.Count(), 3u);
    EXPECT_STREQ(log.At(log.Count() - 3).source.data(), "pad");
    EXPECT_STREQ(log.At(log.Count() - 2).source.data(), "signal");
}

TEST_F(DriveControlTest, AFailedSendTellsTheDesktopButNoOtherSource) {
    robot.Drive().SetPanel(DrivePanel::Simple, nullptr);
    // The connection is closed after the panel is set, so both walks are allowed by the rules and
    // fail in the sending.
    robot.Link().Command().Close();
    EXPECT_EQ(robot.Drive().Walk(kPad, WalkMotion::Fwd), DriveResult::NotSent);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(robot.Drive().Walk(kKeys, WalkMotion::Fwd), DriveResult::NotSent);
    // One box for two failures: it comes from the desktop's attempt, as the list was still empty
    // after the pad's.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Failed to send command to AIBO\nAIBO may be disconnected"}));
    // A walk that didn't go out must not count as driving, or a stop would later be owed for it.
    EXPECT_FALSE(robot.Drive().Walking());
}
