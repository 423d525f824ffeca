// SPDX-License-Identifier: MIT
// The panels' status texts, made from what a tick brought back, for the panels and any window that shows
// the same (the team window's tiles).
#pragma once

#include "link/TelemetryBlock.h"
#include "link/TickPlan.h"
#include "link/TickResult.h"

#include <array>

inline constexpr int kStatusTextSize = 64;
using StatusText = std::array<char, kStatusTextSize>;

// The Complex panel's flags beside the status line.
inline constexpr const char* kWaitText = "WAIT";
inline constexpr const char* kPinkText = "PINK";

// The status line of the Simple ("Power = 87%") or the Soccer panel ("Power = 87% Distance = 420mm PINK").
const char* FormatStatusLine(StatusText& text, StatusQueries queries, const RobotStatus& status);
// The Complex panel's line: "Power=87%, Batt=31C, Body=35C".
const char* FormatPowerLine(StatusText& text, const TelemetryBlock& block);
// Battery, distance and ball as a telemetry block holds them.
RobotStatus StatusOfBlock(const TelemetryBlock& block);
