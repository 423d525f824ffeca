// SPDX-License-Identifier: MIT
#include "vision/ViewGeometry.h"

#include "platform/Dialog.h"

// Binds a view to a dialog control and does the size and position arithmetic for fixed-size
// pictures.
void AttachView(CWnd& view, CDialog& dialog, int id, int width, int height) {
    if (CWnd* control = dialog.GetDlgItem(id))
        view.SubclassWindow(control->GetSafeHwnd());
    SetClientSize(view, width, height);
}

void SetClientSize(CWnd& window, int width, int height) {
    const CRect outer = window.GetWindowRect();
    const CRect client = window.GetClientRect();
    // Outer less client size is the frame: 104 outside and 100 inside add 4 to the wanted width.
    window.SetWindowPos(nullptr, 0, 0, outer.Width() - client.Width() + width,
                        outer.Height() - client.Height() + height, SWP_NOMOVE | SWP_NOZORDER);
}

CRect CentredPicture(const CRect& area, int width, int height) {
    // A width of 88 in an area of 100 starts 6 in; in an area of 80 it starts at -4.
    const int left = area.left + (area.Width() - width) / 2;
    const int top = area.top + (area.Height() - height) / 2;
    return {left, top, left + width, top + height};
}
