// SPDX-License-Identifier: MIT
// The application: its InitInstance is the program's whole life, from the stored address to the panel's end.
#pragma once

#include "app/CommandLine.h"
#include "link/RobotAddress.h"
#include "platform/WinApp.h"

#include <optional>

inline constexpr const char* kRegistryKey = "Kovalin Example";
inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kAddressEntry = "IPADDR";

class CRemoteApp : public CWinApp {
  public:
    using CWinApp::CWinApp;

    bool InitInstance() override;

    // What the command line preset; left empty, the program starts as it always has.
    LaunchOptions m_launch;

  private:
    struct StartChoice {
        int panel; // the pick dialog's button
        RobotAddress address;
        bool audio;
    };

    // The panel, address and audio: from the command line when it names a panel and an address is known
    // (given or stored), else from the pick dialog. Empty when the user left the dialog.
    std::optional<StartChoice> ChooseStart();

    // SIGINT or SIGTERM, on the UI thread: every modal loop ends, and the program closes down as after Exit.
    void OnStopSignal();
    // The fail-safe stop when the robot was left walking, then the links and audio closed, in this order.
    void CloseDown();

    // Connects and verifies both channels while the search window shows; false after its message box.
    bool ConnectToRobot(const RobotAddress& address);
    // Two to four addresses: the team window instead of the pick dialog and a panel. The stored address
    // stays as it is.
    void RunTeam();
    // Creates the panel the pick dialog's button chose, makes it the main window and runs it.
    void RunPanel(int button, const RobotAddress& address);
};
