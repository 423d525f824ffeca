// SPDX-License-Identifier: MIT
// One robot of a team without its window, against stand-in robots: the start-up checks of several robots
// on threads of their own at once, with the failure text of the one that fails; ticks on each robot's
// worker; and the fail-safe stop on the way out only for a robot that walks. No widgets: this test also
// runs under ThreadSanitizer.
#include "drive/DriveControl.h"
#include "link/CheckFailureText.h"
#include "team/TeamRobot.h"
#include "tests/support/SimProcess.h"

#include "tests/support/Reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Member {
    explicit Member(std::vector<std::string> simArgs) : sim(std::move(simArgs)) {
        robot = std::make_unique<CTeamRobot>(sim.Address(), sim.AddressText(), false);
    }
    SimProcess sim;
    Reports checked, ready; // outlive the robot, whose threads report to them
    std::unique_ptr<CTeamRobot> robot;
};

TEST(TeamRobot, ChecksRunAtOnceAndTheRobotsThatPassTick) {
    std::vector<std::unique_ptr<Member>> team;
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--still"}, {"--fault", "no-command"}, {"--still"}})
        team.push_back(std::make_unique<Member>(args));
    for (const auto& member : team)
        member->robot->StartChecks(member->checked.Counter());
    for (const auto& member : team) {
        ASSERT_TRUE(member->checked.WaitFor(1));
        member->robot->FinishChecks(member->ready.Counter());
    }
    EXPECT_EQ(team[1]->robot->State(), TeamStart::Failed);
    EXPECT_STREQ(team[1]->robot->FailureText(), CheckFailureText(ChannelCheck::Version));
    for (const int i : {0, 2}) {
        CTeamRobot& robot = *team[static_cast<std::size_t>(i)]->robot;
        ASSERT_EQ(robot.State(), TeamStart::Running);
        robot.Tick(TickClockNow());
        ASSERT_TRUE(team[static_cast<std::size_t>(i)]->ready.WaitFor(1));
        const std::unique_ptr<TickResult> result = robot.TakeResult(TickClockNow());
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(robot.HasPicture());
        EXPECT_EQ(robot.LinkText(TickClockNow()), kLinkLiveText);
        EXPECT_EQ(robot.DriverText(), kNobodyDrivesText);
    }
}

TEST(TeamRobot, LeavingSendsTheFailSafeStopOnlyToARobotThatWalks) {
    Member walking({"--still"});
    Member standing({"--still"});
    for (Member* member : {&walking, &standing}) {
        member->robot->StartChecks(member->checked.Counter());
        ASSERT_TRUE(member->checked.WaitFor(1));
        member->robot->FinishChecks(member->ready.Counter());
        ASSERT_EQ(member->robot->State(), TeamStart::Running);
    }
    walking.robot->Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
    EXPECT_EQ(walking.robot->DriverText(), "button Fwd");
    walking.robot->CloseDown("exit");
    standing.robot->CloseDown("exit");
    EXPECT_FALSE(walking.robot->Link().Command().IsOpen());
    ASSERT_TRUE(walking.sim.WaitForCommands(2, 5s));
    EXPECT_EQ(walking.sim.Commands().back(), kStopWalkText);
    for (const std::string& text : standing.sim.Commands())
        EXPECT_TRUE(text.starts_with("PRINT:")) << text;
}

} // namespace
