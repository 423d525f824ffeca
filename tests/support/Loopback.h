// SPDX-License-Identifier: MIT
// A listening TCP socket on a loopback address of a test's own, standing in for the robot's end.
#pragma once

#include "link/RobotAddress.h"

#include <cstdint>

// The listening descriptor (close-on-exec, address reusable at once), or -1 with nothing left open.
int ListenOnLoopback(const RobotAddress& address, std::uint16_t port, int backlog);
