// SPDX-License-Identifier: MIT
// The pick dialog: the robot's address, the kind of panel (the button that ends it) and audio.
#pragma once

#include "link/RobotAddress.h"
#include "platform/Dialog.h"

class CPickDlg : public CDialog {
  public:
    explicit CPickDlg(CWnd* parent = nullptr);

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    RobotAddress m_address{};
    int m_audioEnabled = 0;

  protected:
    void DoDataExchange(CDataExchange* exchange) override;
    // Each panel button takes the fields and, when they are all good, ends the dialog with its own id.
    void OnChoosePanel(int id);
};
