// SPDX-License-Identifier: MIT
// The Soccer panel: four walking speeds, kicks and head hits, red and pink detection, a crosshair over the
// ball, and battery, distance and ball in one status line every eleventh tick.
#pragma once

#include "panels/PanelDlg.h"
#include "vision/ColorView.h"

class CSoccerDlg : public CPanelDlg {
  public:
    CSoccerDlg();

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    CColorView m_colorView;
    bool m_crossHair = true;

  protected:
    void AttachViews() override;
    bool SetUpPanel() override;
    void ShowTick(const TickResult& result) override;

    void OnSpeed(int id);
    void OnKick(int id);
    void OnCrossHair();
};
