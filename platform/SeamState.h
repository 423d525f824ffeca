// SPDX-License-Identifier: MIT
// The test hooks' storage, read by the window layer. Internal.
#pragma once

#include "platform/TickClock.h"

#include <functional>
#include <string>

class CDialog;

namespace seams {

extern std::function<void(const std::string&)> g_messageBoxInterceptor;
extern std::function<void(CDialog&)> g_modalDialogHook;
extern std::function<TickTime()> g_tickClock;

} // namespace seams
