// SPDX-License-Identifier: MIT
// The simulated world's rules. Those a panel relies on go through the protocol, on a frozen clock moved
// by "SIM:STEP:<ms>" texts; ball physics and the robot's own programme are checked on the world itself.
#include "sim/World.h"
#include "tests/support/StillRobot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A robot on a frozen clock, driven through both channels, that shows what it sees.
class Robot : public StillRobot {
  public:
    using StillRobot::StillRobot;

    // A missing answer fails the test but still yields 6336 zero bytes, so Channel can index the
    // result. The size is 88 columns by 72 rows, one byte per map pixel, with each bit standing
    // for one colour channel.
    std::vector<std::uint8_t> Map() {
        auto map = Telemetry().Framed('#');
        EXPECT_TRUE(map && map->size() == 6336);
        return map.value_or(std::vector<std::uint8_t>(6336));
    }
    // The size is 20 leading bytes, one plane of 15840 and two of 7920, 31700 in all. A missing
    // answer yields zeros after failing the test, so the offsets the tests use stay in range.
    std::vector<std::uint8_t> Frame() {
        auto frame = Telemetry().Framed('$');
        EXPECT_TRUE(frame && frame->size() == 31700);
        return frame.value_or(std::vector<std::uint8_t>(31700));
    }
};

// With no pixel found, count is 0 and the centroid stays at -1, so check count before using x or
// y.
struct Blob {
    int count = 0;
    double x = -1, y = -1; // centroid in map pixels
};

// Averages the column and row of the pixels whose byte has the channel's bit set. The map is
// stored row by row, 88 to a row: index 1000 is column 32 of row 11, since 11 * 88 + 32 = 1000.
Blob Channel(const std::vector<std::uint8_t>& map, int channel) {
    Blob blob;
    double sx = 0, sy = 0;
    for (int i = 0; i < 6336; ++i)
        if (map[static_cast<std::size_t>(i)] & (1 << channel)) {
            ++blob.count;
            sx += i % 88;
            sy += i / 88;
        }
    if (blob.count > 0) {
        blob.x = sx / blob.count;
        blob.y = sy / blob.count;
    }
    return blob;
}

// Mean of the 5-bit samples of one plane, from the packed bytes.
double PlaneMean(const std::vector<std::uint8_t>& frame, std::size_t offset, std::size_t bytes) {
    // Five bytes hold eight samples, so bytes must be a nonzero multiple of 5; otherwise the last
    // group reads past the plane or the mean divides by zero. 15840 bytes give 25344 samples, 176
    // by 144.
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t at = offset; at < offset + bytes; at += 5) {
        std::uint64_t bits = 0;
        // The first byte goes lowest, so sample k starts at bit 5 * k. Sample 1, for instance,
        // joins the top three bits of byte 0 to the low two of byte 1.
        for (std::size_t i = 0; i < 5; ++i)
            bits |= static_cast<std::uint64_t>(frame[at + i]) << (8 * i);
        for (int k = 0; k < 8; ++k, ++count)
            sum += (bits >> (5 * k)) & 31;
    }
    return sum / static_cast<double>(count);
}

// Every walk gets a new robot, so all three start from the same place and their falls in distance
// can be compared.
TEST(SimWorld, WalkingForwardBringsTheWallCloserFasterWithHigherStyles) {
    const char* walks[] = {"PLAY:ACTION:WALK.STYLE1:0:10000", "PLAY:ACTION:WALK:0:10000",
                           "PLAY:ACTION:WALK.STYLE3:0:10000"};
    // The walks are listed slowest first, and each must beat the fall before it. Reordering the
    // list breaks the comparison.
    int previousFall = 0;
    for (const char* walk : walks) {
        Robot robot;
        int before = robot.Variable("Distance");
        EXPECT_EQ(robot.Variable("Wait"), 0);
        robot.Do({walk});
        robot.Step(2000);
        // The walk is still under way after two seconds, so the fall measures speed and not the
        // length of a finished walk.
        EXPECT_EQ(robot.Variable("Wait"), 1) << walk;
        int fall = before - robot.Variable("Distance");
        EXPECT_GT(fall, 150) << walk;
        EXPECT_GT(fall, previousFall) << walk;
        previousFall = fall;
    }
}

// The first walk is given 30 seconds to end close to a wall. The second must leave the reading
// exactly where it was, which shows that the robot cannot push on.
TEST(SimWorld, WallsStopTheRobot) {
    Robot robot;
    robot.Do({"PLAY:ACTION:WALK:0:10000"});
    robot.Step(30000);
    EXPECT_EQ(robot.Variable("Wait"), 0);
    int atWall = robot.Variable("Distance");
    EXPECT_GE(atWall, 0);
    EXPECT_LT(atWall, 300);
    robot.Do({"PLAY:ACTION:WALK:0:10000"});
    robot.Step(2000);
    EXPECT_EQ(robot.Variable("Distance"), atWall);
}

TEST(SimWorld, StopWalkEndsTheMotion) {
    Robot robot;
    robot.Do({"PLAY:ACTION:WALK:45:10000"});
    robot.Step(500);
    // Checked before the stop, so that the 0 afterwards can be put down to STOP_WALK and not to a
    // walk that had already ended.
    EXPECT_EQ(robot.Variable("Wait"), 1);
    robot.Do({"PLAY:ACTION:STOP_WALK"});
    int stopped = robot.Variable("Distance");
    // No time is stepped between the stop and this check: stopping must take effect at once, not
    // at the next step.
    EXPECT_EQ(robot.Variable("Wait"), 0);
    robot.Step(1000);
    EXPECT_EQ(robot.Variable("Distance"), stopped);
}

// A positive angle turns the robot left, which carries the ball right in its picture. Multiplying
// the shift by side lets one check serve both directions: a move of -8 with side -1 counts as 8.
TEST(SimWorld, TurningMovesTheBallAcrossThePicture) {
    struct Case {
        const char* turn;
        int side; // +1: the ball moves right, -1: left
    };
    const Case cases[] = {{"PLAY:ACTION:TURN:10000", 1},
                          {"PLAY:ACTION:TURN.STYLE2:10000", 1},
                          {"PLAY:ACTION:TURN:-10000", -1},
                          {"PLAY:ACTION:TURN.STYLE2:-10000", -1}};
    for (const Case& c : cases) {
        Robot robot;
        Blob before = Channel(robot.Map(), 1);
        ASSERT_GT(before.count, 0);
        robot.Do({c.turn});
        // Short enough to leave the ball in view; without it there would be no centroid to
        // compare.
        robot.Step(300);
        robot.Do({"PLAY:ACTION:STOP_WALK"});
        Blob after = Channel(robot.Map(), 1);
        ASSERT_GT(after.count, 0) << c.turn;
        EXPECT_GT((after.x - before.x) * c.side, 5) << c.turn;
    }
}

// A new robot starts with the ball in view. The variable, the colour map and the frame's own byte
// must agree on that, and agree again once a half turn has put the ball behind it.
TEST(SimWorld, BallInViewSetsPinkBallAndChannelOne) {
    Robot robot;
    EXPECT_EQ(robot.Variable("Pink_Ball"), 1);
    EXPECT_GT(Channel(robot.Map(), 1).count, 10);
    EXPECT_GT(robot.Frame()[13], 0); // level 1, the pink channel
    robot.Do({"PLAY:ACTION:TURN:180"});
    robot.Step(6000);
    EXPECT_EQ(robot.Variable("Wait"), 0);
    EXPECT_EQ(robot.Variable("Pink_Ball"), 0);
    EXPECT_EQ(Channel(robot.Map(), 1).count, 0);
    EXPECT_EQ(robot.Frame()[13], 0);
}

// The expected 354 is 250 times the square root of 2: the reading follows the slanted line of
// sight, not the 250 mm along the floor. The second move swings the head 60 degrees to the left
// and levels it.
TEST(SimWorld, HeadLooksWhereItIsTold) {
    Robot robot;
    robot.Do({"PLAY:ACTION:MOVE.HEAD.FAST:0:-45"});
    EXPECT_EQ(robot.Variable("Wait"), 1);
    robot.Step(500);
    EXPECT_EQ(robot.Variable("Wait"), 0);
    // The eye stands about 250 mm high, so looking 45 degrees down meets the floor about 350 mm ahead.
    EXPECT_NEAR(robot.Variable("Distance"), 354, 30);
    robot.Do({"PLAY:ACTION:MOVE.HEAD.FAST:60:0"});
    robot.Step(500);
    EXPECT_EQ(robot.Variable("Pink_Ball"), 0); // the ball is now far to the right, out of view
}

// Map rows count downwards from the top, so a ball seen from lower down has a smaller y.
TEST(SimWorld, LyingDownLowersTheCamera) {
    Robot robot;
    Blob standing = Channel(robot.Map(), 1);
    robot.Do({"PLAY:ACTION:LIE"});
    robot.Step(2000);
    EXPECT_EQ(robot.Variable("Wait"), 0);
    Blob lying = Channel(robot.Map(), 1);
    ASSERT_GT(lying.count, 0);
    EXPECT_LT(lying.y, standing.y - 3); // nearer the horizon
}

TEST(SimWorld, CameraSettingsChangeThePicture) {
    struct Case {
        std::string first, second;
        std::size_t plane; // frame offset of the plane compared
        int sign;          // the second setting raises (+1) or lowers (-1) its mean
    };
    // Each plane follows the last: 20 + 15840 = 15860, then 15860 + 7920 = 23780, and the third
    // ends at the frame's 31700 bytes.
    const std::size_t y = 20, u = 15860, v = 23780;
    const Case cases[] = {
        {"KV_DEVCTL 2 1", "KV_DEVCTL 2 3", y, 1},  // gain up: brighter
        {"KV_DEVCTL 3 1", "KV_DEVCTL 3 3", y, -1}, // faster shutter: darker
        {"KV_DEVCTL 1 1", "KV_DEVCTL 1 2", v, 1},  // outdoor white balance: redder
        {"KV_DEVCTL 1 1", "KV_DEVCTL 1 2", u, -1}, // and less blue
    };
    for (const Case& c : cases) {
        // Both frames come from one robot whose clock is not stepped between them, so the scene is
        // the same and the setting alone accounts for the change.
        Robot robot;
        robot.Do({c.first});
        auto before = robot.Frame();
        robot.Do({c.second});
        auto after = robot.Frame();
        std::size_t bytes = c.plane == y ? 15840 : 7920;
        EXPECT_GT((PlaneMean(after, c.plane, bytes) - PlaneMean(before, c.plane, bytes)) * c.sign, 0.3)
            << c.first << " then " << c.second;
    }
}

TEST(SimWorld, BatteryFallsUnlessFixed) {
    Robot free;
    int full = free.Variable("Batt_Rest");
    free.Step(200000);
    EXPECT_LT(free.Variable("Batt_Rest"), full);

    // A variable given with --var keeps its value whatever the world does: neither 200 seconds nor
    // a walk moves these two.
    Robot fixed({"--var", "Batt_Rest=50", "--var", "Distance=77"});
    fixed.Do({"PLAY:ACTION:WALK:0:10000"});
    fixed.Step(200000);
    EXPECT_EQ(fixed.Variable("Batt_Rest"), 50);
    EXPECT_EQ(fixed.Variable("Distance"), 77);
}

// AdvanceTo counts in microseconds and takes a time since the start, not a step to add.
constexpr std::int64_t kSecond = 1'000'000;

// Heading 0 looks along rising x, so a ball at (1420, 1200) lies 220 straight ahead and one at
// (2000, 1200) lies 800 ahead, out of reach.
sim::CWorld FacingEast(double ballX, double ballY) {
    sim::RobotBody body;
    body.x = 1200;
    body.y = 1200;
    body.heading = 0;
    return sim::CWorld(body, sim::Ball{ballX, ballY, 0, 0});
}

TEST(SimWorldRules, KicksAndHeadHitsPushANearBallTheirWay) {
    struct Case {
        const char* name;
        sim::Command command;
        int side; // +1 the ball goes north (the robot's left), -1 south, 0 straight
    };
    const Case cases[] = {
        {"kick left", sim::KickCommand{10, 300}, 1},      {"kick right", sim::KickCommand{-10, 300}, -1},
        {"head hit left", sim::HeadHitCommand{1}, 1},     {"head hit right", sim::HeadHitCommand{-1}, -1},
        {"head hit straight", sim::HeadHitCommand{0}, 0},
    };
    for (const Case& c : cases) {
        sim::CWorld near = FacingEast(1420, 1200);
        near.Carry(c.command);
        near.AdvanceTo(kSecond / 2);
        EXPECT_GT(near.GetBall().x, 1500) << c.name;
        if (c.side == 0)
            EXPECT_NEAR(near.GetBall().y, 1200, 1) << c.name;
        else
            EXPECT_GT((near.GetBall().y - 1200) * c.side, 5) << c.name;

        sim::CWorld far = FacingEast(2000, 1200);
        far.Carry(c.command);
        far.AdvanceTo(kSecond / 2);
        // Exact equality is meant: a ball that was not hit must not move at all.
        EXPECT_EQ(far.GetBall().x, 2000) << c.name;
    }
}

TEST(SimWorldRules, BallStaysInTheRoom) {
    sim::CWorld world = FacingEast(1420, 1200);
    world.Carry(sim::KickCommand{0, 1000});
    // Small steps let the limits be checked all along the ball's path. One jump to 20 seconds
    // would show just where it ended.
    for (std::int64_t t = 0; t <= 20 * kSecond; t += kSecond / 10) {
        world.AdvanceTo(t);
        ASSERT_GE(world.GetBall().x, 45);
        ASSERT_LE(world.GetBall().x, 3000 - 45);
    }
    EXPECT_LT(world.GetBall().x, 3000 - 45); // it bounced back off the east wall
}

TEST(SimWorldRules, OwnProgrammeChasesAndKicksTheBall) {
    sim::CWorld world;
    const sim::Ball start = world.GetBall();
    world.Carry(sim::RunCommand{});
    // The nearest approach is kept because a kick sends the ball away again, so the distance at
    // the end would say little.
    double closest = 1e9;
    for (std::int64_t t = 0; t <= 30 * kSecond; t += kSecond / 10) {
        world.AdvanceTo(t);
        closest = std::min(
            closest, std::hypot(world.GetBall().x - world.Body().x, world.GetBall().y - world.Body().y));
    }
    EXPECT_LT(closest, 300);
    EXPECT_GT(std::hypot(world.GetBall().x - start.x, world.GetBall().y - start.y), 300);
    world.Carry(sim::EndCommand{});
    // Two more seconds let a motion already begun run out before Busy is checked.
    world.AdvanceTo(32 * kSecond);
    EXPECT_FALSE(world.ProgrammeRunning());
    EXPECT_FALSE(world.Busy());
}

// The two worlds differ just in the turn command, so any gap between them after 300 seconds comes
// from activity. Rest must drain the battery too.
TEST(SimWorldRules, ActivityWarmsAndDrainsMoreThanRest) {
    sim::CWorld resting, turning;
    turning.Carry(sim::TurnCommand{0, 100000});
    resting.AdvanceTo(300 * kSecond);
    turning.AdvanceTo(300 * kSecond);
    EXPECT_LT(turning.Battery(), resting.Battery());
    EXPECT_LT(resting.Battery(), 92);
    EXPECT_GT(turning.BatteryTemperature(), resting.BatteryTemperature() + 2);
    EXPECT_GT(turning.BodyTemperature(), resting.BodyTemperature() + 2);
}

} // namespace
