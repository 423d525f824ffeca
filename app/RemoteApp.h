// SPDX-License-Identifier: MIT
// The application: its InitInstance is the program's whole life, from the stored address to the panel's end.
#pragma once

#include "link/RobotAddress.h"
#include "platform/WinApp.h"

inline constexpr const char* kRegistryKey = "Kovalin Example";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kAddressEntry = "IPADDR";

class CRemoteApp : public CWinApp {
  public:
    using CWinApp::CWinApp;

    bool InitInstance() override;

  private:
    // Connects and verifies both channels while the search window shows; false after its message box.
    bool ConnectToRobot(const RobotAddress& address);
    // Creates the panel the pick dialog's button chose, makes it the main window and runs it.
    void RunPanel(int button);
};
