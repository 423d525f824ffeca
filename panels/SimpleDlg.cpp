// SPDX-License-Identifier: MIT
#include "panels/SimpleDlg.h"

#include "link/StatusText.h"
#include "res/ResourceIds.h"

// Sets up a panel without a walk style of its own and shows the status on those ticks that bring
// one.
CSimpleDlg::CSimpleDlg() : CPanelDlg(IDD_SIMPLE, DrivePanel::Simple, nullptr, kSimplePlan) {}

void CSimpleDlg::ShowTick(const TickResult& result) {
    if (!result.status)
        return;
    StatusText status;
    SetDlgItemText(panel::kStatus, FormatStatusLine(status, kSimplePlan.status, *result.status));
    // Only the battery is passed on; the other fields keep their defaults.
    ReportStatus({.battery = result.status->battery});
}
