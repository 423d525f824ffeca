// SPDX-License-Identifier: MIT
// One robot as the windows drive it: its link, whose worker runs the robot's ticks, and its drive owner,
// which sends every motion on that link's command connection. A window that drives a robot is handed one.
#pragma once

#include "drive/DriveControl.h"
#include "link/RobotLink.h"

class CRobot {
  public:
    explicit CRobot(FrameDecoder decode) : m_link(decode), m_drive(m_link.Command()) {}
    CRobot(const CRobot&) = delete;
    CRobot& operator=(const CRobot&) = delete;

    CRobotLink& Link() { return m_link; }
    CDriveControl& Drive() { return m_drive; }
    const CDriveControl& Drive() const { return m_drive; }

  private:
    CRobotLink m_link;
    CDriveControl m_drive;
};
