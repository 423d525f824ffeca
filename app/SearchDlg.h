// SPDX-License-Identifier: MIT
// The small "Searching for AIBO..." window shown, modeless, while both links are checked.
#pragma once

#include "platform/Dialog.h"

class CSearchDlg : public CDialog {
  public:
    explicit CSearchDlg(CWnd* parent = nullptr);
};
