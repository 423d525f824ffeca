// SPDX-License-Identifier: MIT
#include "platform/MessageBox.h"

#include "platform/ModalLoops.h"
#include "platform/SeamState.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

#include <QMessageBox>

// Shows a modal warning and returns once it is closed. An interceptor, when set, gets the text
// instead, even while the application is ending; otherwise an ending application shows nothing.
void AfxMessageBox(const char* text) {
    if (seams::g_messageBoxInterceptor) {
        seams::g_messageBoxInterceptor(text);
        return;
    }
    if (modal::Refused())
        return;
    CWinApp* app = AfxGetApp();
    QWidget* owner = app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
    const QString caption = app != nullptr ? QString::fromStdString(app->m_appName) : QString();
    QMessageBox box(QMessageBox::Warning, caption, QString::fromUtf8(text), QMessageBox::Ok, owner);
    // Keeps Qt from reading markup in the text.
    box.setTextFormat(Qt::PlainText);
    // Lets modal::EndAll close the box as OK would.
    const modal::Running running([&box] { box.done(QMessageBox::Ok); });
    box.exec();
}
