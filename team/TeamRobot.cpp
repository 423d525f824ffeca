// SPDX-License-Identifier: MIT
#include "team/TeamRobot.h"

#include "drive/DriveSource.h"
#include "link/CheckFailureText.h"
#include "vision/CameraFrame.h"
#include "vision/ColorMap.h"
#include "vision/PanelTick.h"

#include <chrono>

namespace {

// Takes one robot from its connection checks to regular ticks and keeps what its tile shows.
// StartChecks works on a thread, and once that reports, FinishChecks must be called to record a
// failure or start the link. From then on Tick asks for work and TakeResult brings the answers
// into the shown state, until CloseDown ends the link.
constexpr std::string_view kStopButton = "Stop";

} // namespace

CTeamRobot::CTeamRobot(const RobotAddress& address, std::string addressText, bool soccer)
    : m_address(address), m_addressText(std::move(addressText)), m_soccer(soccer),
      m_robot(&DecodeCameraFrame) {
    // The soccer panel gets the address of m_walkStyle, so a speed set later needs no further
    // call; the member is declared before m_robot and so outlives it.
    Drive().SetPanel(soccer ? DrivePanel::Soccer : DrivePanel::Simple, soccer ? &m_walkStyle : nullptr);
}

CTeamRobot::~CTeamRobot() {
    // The check thread uses the link and this object, so it has to end first.
    JoinChecks();
    Link().Stop();
}

void CTeamRobot::JoinChecks() {
    if (m_checks.joinable())
        m_checks.join();
}

void CTeamRobot::StartChecks(std::function<void()> done) {
    if (m_state == TeamStart::Running)
        return;
    // A finished thread stays joinable, and assigning over a joinable std::thread ends the
    // program, so a retry needs this join.
    JoinChecks();
    m_state = TeamStart::Checking;
    m_failure = "";
    m_checks = std::thread([this, done = std::move(done)] {
        m_checked = ConnectAndCheck(Link().Telemetry(), Link().Command(), m_address);
        done();
    });
}

// Joins the check thread, so a call from done itself would make that thread wait for its own end.
void CTeamRobot::FinishChecks(std::function<void()> ready) {
    JoinChecks();
    const ChannelCheck checked = m_checked;
    if (checked != ChannelCheck::Passed) {
        m_state = TeamStart::Failed;
        m_failure = CheckFailureText(checked);
        return;
    }
    m_state = TeamStart::Running;
    m_lastPicture.reset();
    m_ticksStarted = TickClockNow();
    Link().Start(m_soccer ? kSoccerPlan : kSimplePlan, std::move(ready));
}

void CTeamRobot::Tick(TickTime now) {
    if (m_state != TeamStart::Running)
        return;
    Link().StartTick();
    // Before the first picture the blind clock runs from the start of the ticks, as a panel's does.
    Drive().EndTick(now, m_lastPicture.value_or(m_ticksStarted));
}

std::unique_ptr<TickResult> CTeamRobot::TakeResult(TickTime now) {
    std::unique_ptr<TickResult> result = Link().TakeResult();
    if (!result)
        return nullptr;
    m_linkLost = result->linkLost;
    if (result->picture) {
        if (!m_picture)
            m_picture = std::make_unique<PhotoBuffer>();
        *m_picture = *result->picture;
        m_pictureValid = true;
        m_lastPicture = now;
        // The crosshair goes on the tile's own buffer, not on the picture in the result handed
        // back.
        int x = 0;
        int y = 0;
        if (m_soccer && result->colorMap && FindBall(*result->colorMap, x, y))
            DrawCrosshair(*m_picture, x, y, kBallCrosshairColour);
    }
    if (result->status)
        FormatStatusLine(m_statusLine, m_soccer ? kSoccerPlan.status : kSimplePlan.status, *result->status);
    ++m_resultsShown;
    return result;
}

std::string CTeamRobot::LinkText(TickTime now) const {
    if (m_linkLost)
        return kLinkLostText;
    if (PictureLive(m_lastPicture, m_linkLost, now))
        return kLinkLiveText;
    std::string text = kLinkWaitingText;
    // Whole seconds, cut rather than rounded: 4.9 s shows as 4.
    if (m_lastPicture)
        text +=
            " " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - *m_lastPicture).count()) +
            " s";
    return text;
}

std::string CTeamRobot::DriverText() const {
    const std::optional<DriveSource> driver = m_robot.Drive().Driver();
    return driver ? std::string(driver->Label()) : std::string(kNobodyDrivesText);
}

void CTeamRobot::Stop() {
    if (m_state == TeamStart::Running)
        Drive().Stop(ButtonSource(kStopButton));
}

void CTeamRobot::CloseDown(std::string_view why) {
    JoinChecks();
    // The fail-safe stop is given while the link is still up, so it has to come before the calls
    // below.
    if (m_state == TeamStart::Running)
        Drive().FailSafeStop(why);
    Link().Stop();
    Link().Telemetry().Close();
    Link().Command().Close();
}
