// SPDX-License-Identifier: MIT
// The checks a channel passes before the program uses it, at start-up and again after a reconnection:
// the telemetry channel's hello, ping and stick kind, the command channel's software version. Each says
// which check failed; start-up turns that into its message, a reconnection into trying again later.
#pragma once

#include "link/LinkSocket.h"

enum class ChannelCheck {
    Passed,
    Hello,     // no connection, or no right hello reply
    Ping,      // a second hello on the connection went unanswered or wrong
    StickKind, // the robot runs from the other kind of memory stick
    Version,   // no connection, or the robot's software is older than this program needs
};

// On a connected telemetry link.
ChannelCheck CheckTelemetryChannel(CLinkSocket& telemetry);
// On a connected command link, once kVersionQueryPause has passed since it connected.
ChannelCheck CheckCommandChannel(CLinkSocket& command);

// Connects both links to address and checks them in order, telemetry first; the first check that failed.
// A link whose check failed is left closed.
ChannelCheck ConnectAndCheck(CLinkSocket& telemetry, CLinkSocket& command, const RobotAddress& address);
