// SPDX-License-Identifier: MIT
#include "link/TickWaits.h"

#include <algorithm>

namespace {

// Holds the wait limits of the current tick in one global record, which CTickWaitScope fills on
// entry and empties on exit. The read code asks it how long to wait and when to wake, and reports
// a wait that ran out. Nothing locks the record, so scope and waits belong on one thread, and
// scopes must not nest: the inner one's end would clear the outer's state.
struct TickWaits {
    bool inTick = false;
    bool ended = false;
    std::optional<std::chrono::steady_clock::time_point> cutOff;
    std::optional<std::chrono::steady_clock::time_point> actionAt;
    std::function<void()> action;
};

// The tick clock, which a test may turn, on the steady clock that the waits run on.
std::chrono::steady_clock::time_point OnSteadyClock(TickTime at) {
    // A moment 200 ms ahead on the tick clock becomes 200 ms from now on the steady clock.
    return std::chrono::steady_clock::now() + (at - TickClockNow());
}

TickWaits g_tickWaits;

} // namespace

CTickWaitScope::CTickWaitScope(std::optional<TickTime> cutOff) {
    g_tickWaits = {true, false, std::nullopt, std::nullopt, {}};
    if (cutOff)
        g_tickWaits.cutOff = OnSteadyClock(*cutOff);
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
    // Set outside a tick, the flag would stay true until the next scope.
    if (g_tickWaits.inTick)
        g_tickWaits.ended = true;
}

void RunDuringTickWaits(TickTime at, std::function<void()> action) {
    if (!g_tickWaits.inTick)
        return;
    // There is one slot: a second call replaces the pending action.
    g_tickWaits.actionAt = OnSteadyClock(at);
    g_tickWaits.action = std::move(action);
}

std::chrono::steady_clock::time_point TickWaitWake(std::chrono::steady_clock::time_point bound) {
    return g_tickWaits.actionAt ? std::min(bound, *g_tickWaits.actionAt) : bound;
}

void RunDueTickWaitAction() {
    if (!g_tickWaits.actionAt || std::chrono::steady_clock::now() < *g_tickWaits.actionAt)
        return;
    // Emptied before the call, so that the action can register a successor without losing it.
    g_tickWaits.actionAt.reset();
    const std::function<void()> action = std::move(g_tickWaits.action);
    g_tickWaits.action = {};
    if (action)
        action();
}
