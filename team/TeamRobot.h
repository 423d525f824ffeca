// SPDX-License-Identifier: MIT
// One robot of the team window: its link and drive owner, its tick plan, its start-up checks (run on a
// thread of their own), and what its tile shows of the last result. No window code: the team window paints.
#pragma once

#include "drive/Robot.h"
#include "link/ChannelChecks.h"
#include "link/RobotAddress.h"
#include "link/StatusText.h"
#include "link/TickPlan.h"
#include "platform/TickClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum class TeamStart : std::uint8_t { Checking, Failed, Running };

// What a tile says of the link: pictures coming, none for a while, or a channel being connected again.
inline constexpr const char* kLinkLiveText = "Live";
inline constexpr const char* kLinkWaitingText = "Waiting";
inline constexpr const char* kLinkLostText = "Lost \u2014 reconnecting";
inline constexpr const char* kCheckingText = "Checking\u2026";
inline constexpr const char* kNobodyDrivesText = "Nobody drives";

class CTeamRobot {
  public:
    // soccer: the Soccer panel's requests, crosshair and walk style, else the Simple panel's.
    CTeamRobot(const RobotAddress& address, std::string addressText, bool soccer);
    // Waits for checks under way (each connect is bounded), then ends the worker.
    ~CTeamRobot();
    CTeamRobot(const CTeamRobot&) = delete;
    CTeamRobot& operator=(const CTeamRobot&) = delete;

    CRobotLink& Link() { return m_robot.Link(); }
    CDriveControl& Drive() { return m_robot.Drive(); }
    const std::string& AddressText() const { return m_addressText; }
    const RobotAddress& Address() const { return m_address; }

    TeamStart State() const { return m_state; }
    // The start-up checks' failure text while State() is Failed.
    const char* FailureText() const { return m_failure; }
    // Connects and checks both channels on a thread of its own; done runs on that thread once they end:
    // post it to the UI thread, which then calls FinishChecks. A failed robot may be started again.
    void StartChecks(std::function<void()> done);
    // On the UI thread: a robot that passed starts its ticks; ready as CRobotLink::Start takes it.
    void FinishChecks(std::function<void()> ready);

    // The window's timer: a tick falls due (skipped while the last is out), and blind driving is watched
    // whether or not the robot answers.
    void Tick(TickTime now);
    // The waiting result taken on the UI thread and shown in the tile's state; null when none waited.
    std::unique_ptr<TickResult> TakeResult(TickTime now);
    std::uint64_t ResultsShown() const { return m_resultsShown; }

    // The picture as the tile shows it (with the crosshair); null before the first.
    const PhotoBuffer* Picture() const { return m_picture.get(); }
    bool HasPicture() const { return m_picture && m_pictureValid; }
    std::optional<TickTime> LastPicture() const { return m_lastPicture; }
    bool LinkLost() const { return m_linkLost; }
    // "Live", "Waiting 4 s" or "Lost — reconnecting".
    std::string LinkText(TickTime now) const;
    // The panel's status line ("Power = 87%"), empty before the first status.
    const char* StatusLine() const { return m_statusLine.data(); }
    // Who drives: the driving source's label, or nobody.
    std::string DriverText() const;

    // The walk style its walks and turns carry from now on (a soccer team's speed buttons).
    void SetWalkStyle(int walkStyle) { m_walkStyle = walkStyle; }
    int WalkStyle() const { return m_walkStyle; }

    // The tile's Stop button and Space.
    void Stop();
    // Leaving: the fail-safe stop when it walks (why names the cause), then the worker and links end.
    void CloseDown(std::string_view why);

  private:
    void JoinChecks();

    RobotAddress m_address;
    std::string m_addressText;
    bool m_soccer;
    int m_walkStyle = kStartWalkStyle;
    CRobot m_robot;
    TeamStart m_state = TeamStart::Checking;
    const char* m_failure = "";
    std::thread m_checks;
    std::atomic<ChannelCheck> m_checked{ChannelCheck::Hello};

    std::unique_ptr<PhotoBuffer> m_picture;
    bool m_pictureValid = false;
    std::optional<TickTime> m_lastPicture;
    TickTime m_ticksStarted{}; // the blind-driving clock's start before the first picture
    bool m_linkLost = false;
    StatusText m_statusLine{};
    std::uint64_t m_resultsShown = 0;
};
