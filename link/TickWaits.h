// SPDX-License-Identifier: MIT
// The waits of one panel tick for the robot. A read that runs into its deadline ends the tick's requests:
// every later one fails at once, and the views keep what they have, as after any failed request. So an
// operator's press, handled only between ticks, waits behind one deadline at most. A cut-off, such as the
// moment the blind-driving stop falls due, ends the tick's waits sooner still. Outside a tick nothing
// changes.
#pragma once

#include "platform/TickClock.h"

#include <chrono>
#include <functional>
#include <optional>

class CTickWaitScope {
  public:
    explicit CTickWaitScope(std::optional<TickTime> cutOff);
    ~CTickWaitScope();
    CTickWaitScope(const CTickWaitScope&) = delete;
    CTickWaitScope& operator=(const CTickWaitScope&) = delete;
};

// Whether the tick under way has ended its requests.
bool TickRequestsEnded();
// When a wait with this deadline must end: the deadline, or the tick's cut-off when that comes first.
std::chrono::steady_clock::time_point TickWaitBound(std::chrono::steady_clock::time_point deadline);
// A wait of the tick under way ran out.
void NoteTickWaitRanOut();

// Runs action once, from inside a wait of the tick under way, should that wait still be going at the moment
// at: for what a window shows that turns false with time (a picture that stops being live). It must handle
// no input. Forgotten when the tick ends.
void RunDuringTickWaits(TickTime at, std::function<void()> action);
// When a wait bound as this must wake: the bound, or a pending action's moment when that comes first.
std::chrono::steady_clock::time_point TickWaitWake(std::chrono::steady_clock::time_point bound);
// Runs the pending action once its moment has come.
void RunDueTickWaitAction();
