// SPDX-License-Identifier: MIT
// The monotonic clock behind the timing that spans ticks (a picture's age, a pause before trying again);
// a test can turn it by hand (TestSeams.h) instead of waiting.
#pragma once

#include <chrono>

using TickTime = std::chrono::steady_clock::time_point;

TickTime TickClockNow();
