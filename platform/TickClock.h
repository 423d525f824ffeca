// SPDX-License-Identifier: MIT
// The monotonic clock behind the timing that spans ticks (a picture's age, a pause before trying again);
// a test can turn it by hand (TestSeams.h) instead of waiting.
#pragma once

#include <chrono>

using TickTime = std::chrono::steady_clock::time_point;

// The panels' tick: each polls the robot once, so a camera picture comes at most this often.
inline constexpr std::chrono::milliseconds kTickInterval{250};
inline constexpr int kTicksPerSecond = static_cast<int>(std::chrono::milliseconds(1000) / kTickInterval);

TickTime TickClockNow();
