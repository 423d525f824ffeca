// SPDX-License-Identifier: MIT
#include "panels/PanelRobot.h"

#include "vision/CameraFrame.h"

// Creates the robot, then binds the other names to its parts; g_robot must stay first, because the
// references are initialised from it in this order.
CRobot g_robot(&DecodeCameraFrame);
CLinkSocket& g_telemetryLink = g_robot.Link().Telemetry();
CLinkSocket& g_commandLink = g_robot.Link().Command();
CCommandLog& g_commandLog = g_robot.Link().Log();
CDriveControl& g_drive = g_robot.Drive();
