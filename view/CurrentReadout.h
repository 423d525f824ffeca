// SPDX-License-Identifier: MIT
// How the links and the sound output stand, for the view's status line: the links as the robot's last tick
// found them, the sound as queued now.
#pragma once

#include "view/LinkReadout.h"

LinkReadout CurrentReadout(bool linkLost);
