// SPDX-License-Identifier: MIT
#include "platform/TickClock.h"

#include "platform/SeamState.h"

// Reads the test clock while one is set, otherwise steady_clock.
TickTime TickClockNow() {
    return seams::g_tickClock ? seams::g_tickClock() : std::chrono::steady_clock::now();
}
