// SPDX-License-Identifier: MIT
#include "app/RemoteApp.h"

#include "app/AddressText.h"
#include "app/PickDlg.h"
#include "app/SearchDlg.h"
#include "link/LinkSocket.h"
#include "platform/MessageBox.h"
#include "res/ResourceIds.h"

#include <array>
#include <cstdint>

namespace {

constexpr const char* kTelemetryFailedMessage = "Failed to connect to AIBO (telemetry)";
constexpr const char* kFlakeyMessage = "Telemetry connection flakey";
constexpr const char* kWrongStickMessage = "This is a Quillon stick\nPlease use Sternvue instead";
constexpr const char* kCommandFailedMessage =
    "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n";

bool IsPanelButton(int result) {
    return result == pick::kSimple || result == pick::kSoccer || result == pick::kComplex;
}

} // namespace

bool CRemoteApp::InitInstance() {
    SetRegistryKey(kRegistryKey);
    RobotAddress address = kDefaultRobotAddress;
    ParseAddress(GetProfileString(kSettingsSection, kAddressEntry, "").c_str(), address);

    CPickDlg pick;
    pick.m_address = address;
    const int choice = pick.DoModal();
    if (!IsPanelButton(choice))
        return false;
    address = pick.m_address;

    if (!ConnectToRobot(address))
        return false;
    WriteProfileString(kSettingsSection, kAddressEntry, FormatAddress(address).c_str());

    RunPanel(choice);

    g_telemetryLink.Close();
    g_commandLink.Close();
    return false;
}

bool CRemoteApp::ConnectToRobot(const RobotAddress& address) {
    CSearchDlg search;
    search.Create(IDD_SEARCH);
    search.ShowWindow(SW_SHOW);
    search.UpdateWindow();

    const char* failure = nullptr;
    std::array<std::uint8_t, kHelloReplyLength> reply{};
    if (!g_telemetryLink.Hello(address))
        failure = kTelemetryFailedMessage;
    else if (!g_telemetryLink.Ping(reply))
        failure = kFlakeyMessage;
    else if (reply[kStickKindOffset] != 0)
        failure = kWrongStickMessage;
    else if (!g_commandLink.CheckVersion(address))
        failure = kCommandFailedMessage;

    search.DestroyWindow();
    if (failure != nullptr) {
        AfxMessageBox(failure);
        return false;
    }
    return true;
}

void CRemoteApp::RunPanel(int) {}
