// SPDX-License-Identifier: MIT
// The panels' one robot: a process runs one panel, which drives one robot. The other names stand for its
// parts, as the panels have always called them.
#pragma once

#include "drive/Robot.h"

extern CRobot g_robot;
extern CLinkSocket& g_telemetryLink;
extern CLinkSocket& g_commandLink;
extern CCommandLog& g_commandLog;
extern CDriveControl& g_drive;
