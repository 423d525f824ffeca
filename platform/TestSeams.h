// SPDX-License-Identifier: MIT
// Hooks for tests: see every message box, act inside a modal dialog, press a control, run a timer tick.
// The program itself never sets them.
#pragma once

#include "platform/TickClock.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

class CDialog;
class CFrameWnd;
class CWnd;

// While set, message boxes are not shown: the interceptor gets each text and the box answers OK.
void SetMessageBoxInterceptor(std::function<void(const std::string& text)> interceptor);

// While set, runs once each modal dialog's loop has started (the dialog is shown and handling messages).
void SetModalDialogHook(std::function<void(CDialog& dialog)> hook);

// Presses a button or check box of a dialog as a mouse click would (it toggles check boxes and radios).
void ClickControl(CDialog& dialog, int id);
void ClickControl(CFrameWnd& window, int id);
// Chooses an item of a drop-down list as the user would, sending its selection notification.
void ChooseListItem(CDialog& dialog, int id, int index);
// Runs what a WM_TIMER with this identifier runs.
void RunTimerTick(CWnd& window, int timerId);

// While set, TickClockNow() answers with this clock instead of the system's.
void SetTickClock(std::function<TickTime()> clock);
