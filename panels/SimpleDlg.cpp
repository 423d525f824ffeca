// SPDX-License-Identifier: MIT
#include "panels/SimpleDlg.h"

#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "link/WireFormat.h"
#include "panels/PanelState.h"
#include "platform/FixedText.h"
#include "res/ResourceIds.h"

#include <array>

CSimpleDlg::CSimpleDlg() : CPanelDlg(IDD_SIMPLE, DrivePanel::Simple, nullptr) {}

void CSimpleDlg::Tick() {
    RefreshPicture();
    AudioPoll();
    if (!StatusDue(g_simpleTickCount))
        return;
    const int battery = g_commandLink.QueryVariable(kBatteryVariable);
    if (battery == -1)
        return; // a failed query cannot be told from -1; the field keeps its text
    std::array<char, kStatusTextSize> status;
    SetDlgItemText(panel::kStatus, FormatText(status, "Power = %d%%", battery));
    ReportStatus({.battery = battery});
}
