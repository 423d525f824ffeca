// SPDX-License-Identifier: MIT
// A team window over stand-in robots, for tests: each robot on its own loopback address, the window opened
// with every robot's checks ended and its own timer stopped, so that only the test's ticks run; and the
// motion texts each robot was sent.
#pragma once

#include "drive/DriveControl.h"
#include "team/TeamWnd.h"
#include "tests/support/MotionLog.h"
#include "tests/support/SimProcess.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Longer than any robot's checks or tick can take against a robot that answers nothing.
inline constexpr auto kTeamLongest = std::chrono::seconds(25);

// Runs the event loop until done holds, or kTeamLongest has passed.
inline bool RunEventsUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kTeamLongest;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline std::string MotionString(const MotionText& text) {
    return text.data();
}

class SimTeam {
  public:
    ~SimTeam() {
        team.reset();
        for (const auto& sim : sims)
            sim->Resume();
    }

    // A robot per argument list and the team window over them, not yet open; soccer: the Soccer panel's
    // requests, speeds and kicks.
    void MakeTeam(const std::vector<std::vector<std::string>>& simArgs, bool soccer) {
        std::vector<TeamMember> members;
        for (const auto& args : simArgs) {
            sims.push_back(std::make_unique<SimProcess>(args));
            members.push_back({sims.back()->Address(), sims.back()->AddressText()});
        }
        team = std::make_unique<CTeamWnd>(members, soccer);
    }

    // Opens the window, stops its timer and waits until no robot is being checked any more.
    bool OpenTeam() {
        if (!team->Open())
            return false;
        team->KillTimer(kTeamTimerId);
        return RunEventsUntil([this] {
            for (int i = 0; i < team->RobotCount(); ++i)
                if (team->Robot(i).State() == TeamStart::Checking)
                    return false;
            return true;
        });
    }

    // Ends each robot's texts with Lie, after which its log holds all the test sent it.
    std::vector<std::vector<std::string>> MotionsOfAll() {
        std::vector<std::vector<std::string>> motions;
        for (int i = 0; i < team->RobotCount(); ++i) {
            team->Robot(i).Drive().Pose(ButtonSource("Lie"), Posture::Lie);
            motions.push_back(MotionsUntilMarker(*sims[static_cast<std::size_t>(i)]));
        }
        return motions;
    }

    std::vector<std::unique_ptr<SimProcess>> sims;
    std::unique_ptr<CTeamWnd> team;
};
