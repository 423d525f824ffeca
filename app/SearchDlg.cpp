// SPDX-License-Identifier: MIT
#include "app/SearchDlg.h"

#include "res/ResourceIds.h"

// Ties the window to IDD_SEARCH; ConnectToRobot creates, shows and destroys it.
CSearchDlg::CSearchDlg(CWnd* parent) : CDialog(IDD_SEARCH, parent) {}
