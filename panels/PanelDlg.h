// SPDX-License-Identifier: MIT
// What the three control panels share: the frame and icon, the set-up order, the 250 ms tick, the posture
// buttons, the walk pad and Exit. Each panel adds its own set-up, tick work and controls.
#pragma once

#include "panels/PanelCommands.h"
#include "platform/Dialog.h"
#include "vision/PhotoView.h"

inline constexpr int kPanelTickMs = 250;
inline constexpr int kStatusTextSize = 64;

class CPanelDlg : public CDialog {
  public:
    explicit CPanelDlg(int templateId);

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    HICON m_hIcon;
    CPhotoView m_photoView;

  protected:
    bool OnInitDialog() override;
    // A panel is left only by Exit: OK, Cancel, Escape and the close request do nothing.
    void OnOK() override {}
    void OnCancel() override {}

    void OnPaint();
    HICON OnQueryDragIcon();
    void OnTimer(int id);
    void OnPosture(int id);
    void OnWalkPad(int id);
    void OnExit();

    // The panel's views after the photo view, then its own set-up; false stops the set-up there.
    virtual void AttachViews() {}
    virtual bool SetUpPanel() { return true; }
    virtual void Tick() = 0;
    // The Simple panel sends the button's plain text; the others override with their walk style.
    virtual void Walk(const WalkPadButton& button);
};
