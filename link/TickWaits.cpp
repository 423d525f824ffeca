// SPDX-License-Identifier: MIT
#include "link/TickWaits.h"

#include <algorithm>

namespace {

struct TickWaits {
    bool inTick = false;
    bool ended = false;
    std::optional<std::chrono::steady_clock::time_point> cutOff;
};

TickWaits g_tickWaits;

} // namespace

CTickWaitScope::CTickWaitScope(std::optional<TickTime> cutOff) {
    g_tickWaits = {true, false, std::nullopt};
    // The cut-off is on the tick clock, which a test may turn; the waits run on the steady clock.
    if (cutOff)
        g_tickWaits.cutOff = std::chrono::steady_clock::now() + (*cutOff - TickClockNow());
}

CTickWaitScope::~CTickWaitScope() {
    g_tickWaits = {};
}

bool TickRequestsEnded() {
    return g_tickWaits.ended;
}

std::chrono::steady_clock::time_point TickWaitBound(std::chrono::steady_clock::time_point deadline) {
    return g_tickWaits.cutOff ? std::min(deadline, *g_tickWaits.cutOff) : deadline;
}

void NoteTickWaitRanOut() {
    if (g_tickWaits.inTick)
        g_tickWaits.ended = true;
}
