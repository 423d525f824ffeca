// SPDX-License-Identifier: MIT
// What the user is told when a robot fails its start-up checks: the panels' message box and the team
// window's tile show the same text.
#pragma once

#include "link/ChannelChecks.h"

// The text for the first check that failed; Passed has none and gets the command channel's.
const char* CheckFailureText(ChannelCheck failed);
