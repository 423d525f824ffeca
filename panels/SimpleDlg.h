// SPDX-License-Identifier: MIT
// The Simple panel: camera picture, walk pad with fixed texts, postures, Exit, and the battery every
// eleventh tick.
#pragma once

#include "panels/PanelDlg.h"

class CSimpleDlg : public CPanelDlg {
  public:
    CSimpleDlg();

  protected:
    void ShowTick(const TickResult& result) override;
};
