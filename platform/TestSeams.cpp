// SPDX-License-Identifier: MIT
#include "platform/TestSeams.h"

#include "platform/Dialog.h"
#include "platform/FrameWnd.h"
#include "platform/SeamState.h"

#include <QAbstractButton>
#include <QComboBox>

namespace seams {

// Empty until the setters below fill them; setting an empty function clears them again.
std::function<void(const std::string&)> g_messageBoxInterceptor;
std::function<void(CDialog&)> g_modalDialogHook;
std::function<TickTime()> g_tickClock;

} // namespace seams

void SetMessageBoxInterceptor(std::function<void(const std::string& text)> interceptor) {
    seams::g_messageBoxInterceptor = std::move(interceptor);
}

void SetModalDialogHook(std::function<void(CDialog& dialog)> hook) {
    seams::g_modalDialogHook = std::move(hook);
}

// Looks the control up by id and clicks it through Qt; an unknown id or a control that is no
// QAbstractButton is silently ignored.
void ClickControl(CDialog& dialog, int id) {
    if (CWnd* control = dialog.GetDlgItem(id))
        if (auto* button = qobject_cast<QAbstractButton*>(control->GetSafeHwnd()))
            button->click();
}

void ClickControl(CFrameWnd& window, int id) {
    if (CWnd* control = window.GetDlgItem(id))
        if (auto* button = qobject_cast<QAbstractButton*>(control->GetSafeHwnd()))
            button->click();
}

void ChooseListItem(CDialog& dialog, int id, int index) {
    if (CWnd* control = dialog.GetDlgItem(id))
        if (auto* list = qobject_cast<QComboBox*>(control->GetSafeHwnd())) {
            // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by
            // the user, so it is emitted by hand.
            list->setCurrentIndex(index);
            emit list->activated(index);
        }
}

// Calls WindowProc directly, without waiting for a timer or the event loop.
void RunTimerTick(CWnd& window, int timerId) {
    window.WindowProc({WM_TIMER, 0, timerId});
}

void SetTickClock(std::function<TickTime()> clock) {
    seams::g_tickClock = std::move(clock);
}
