// SPDX-License-Identifier: MIT
#include "app/RemoteApp.h"

#include "app/AddressText.h"
#include "app/CommandLine.h"
#include "app/PickDlg.h"
#include "app/SearchDlg.h"
#include "audio/Audio.h"
#include "drive/DriveControl.h"
#include "link/ChannelChecks.h"
#include "link/CheckFailureText.h"
#include "pad/Gamepad.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "panels/SoccerDlg.h"
#include "platform/MessageBox.h"
#include "platform/PostedCalls.h"
#include "platform/StopSignals.h"
#include "res/ResourceIds.h"
#include "session/SessionControl.h"
#include "team/TeamWnd.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Carries the program from its start choices to its shutdown, for one robot or a team.
// InitInstance does all the work inside modal loops and returns false on every path, so no main
// loop follows. For one robot, ChooseStart settles panel and address, ConnectToRobot checks both
// channels, RunPanel blocks until the panel closes and CloseDown ends the links; a team goes
// through RunTeam instead. The steps share the global robot, drive, links and session. A stop
// signal ends the modal loops, and IsEnding then steers what still runs.
constexpr const char* kNoAudioMessage = "No audio device found\nAIBO audio disabled";
// How the command log names the stop sent on the way out.
constexpr std::string_view kExitReason = "exit";
constexpr std::string_view kSignalReason = "signal";

bool IsPanelButton(int result) {
    return result == pick::kSimple || result == pick::kSoccer || result == pick::kComplex;
}

} // namespace

bool CRemoteApp::InitInstance() {
    // Lives until InitInstance returns, so its callback may use this throughout.
    const CStopSignals stopSignals([this] { OnStopSignal(); });
    SetRegistryKey(kRegistryKey);
    if (!m_launch.team.empty()) {
        RunTeam();
        return false;
    }
    const std::optional<StartChoice> choice = ChooseStart();
    // A signal during the pick dialog ends the run here, before the session or audio is started.
    if (!choice || IsEnding())
        return false;
    g_session.SetDetails(PanelName(choice->panel), FormatAddress(choice->address));
    g_session.SetLink(&g_robot.Link());
    if (!m_launch.sessionFile.empty())
        g_session.StartFile(m_launch.sessionFile);
    // Without a sound output the panel still runs, silent.
    if (choice->audio && !AudioOpen())
        AfxMessageBox(kNoAudioMessage);

    if (!ConnectToRobot(choice->address))
        return false;
    // Stored only after the checks passed, so an address that failed does not replace the one kept
    // from before.
    WriteProfileString(kSettingsSection, kAddressEntry, FormatAddress(choice->address).c_str());

    // A signal during the connect skips the panel, but the links are open by now and CloseDown
    // still has to run.
    if (!IsEnding())
        RunPanel(choice->panel, choice->address);
    CloseDown();
    return false;
}

void CRemoteApp::RunTeam() {
    std::vector<TeamMember> members;
    for (const RobotAddress& address : m_launch.team)
        members.push_back({address, FormatAddress(address)});
    CTeamWnd team(members, m_launch.panel == pick::kSoccer);
    team.UseRemote({m_launch.remoteAddress, m_launch.remotePort}, m_launch.remote);
    if (!m_launch.sessionFile.empty())
        team.RecordSession(m_launch.sessionFile,
                           GetProfileInt(kSessionSection, kViewableImagesEntry, 1) != 0);
    if (m_launch.audio && !AudioOpen())
        AfxMessageBox(kNoAudioMessage);
    CGamepad gamepad(team.Robot(0).Drive(), GetProfileString(kGamepadSection, kGamepadNameEntry, ""));
    gamepad.Start();
    team.SetGamepad(&gamepad);
    // Points to a local, so it is cleared again before team goes out of scope.
    m_pMainWnd = &team;
    team.Run();
    m_pMainWnd = nullptr;
    gamepad.Stop();
    AudioClose();
}

void CRemoteApp::OnStopSignal() {
    EndModalLoops();
}

void CRemoteApp::CloseDown() {
    // The stop goes first, while the command link is still open to carry it. AudioClose comes last
    // because it waits for the queued sound to play out, which would otherwise hold up the stop.
    g_drive.FailSafeStop(IsEnding() ? kSignalReason : kExitReason);
    g_robot.Link().Stop();
    g_session.Finish();
    g_telemetryLink.Close();
    g_commandLink.Close();
    AudioClose();
}

std::optional<CRemoteApp::StartChoice> CRemoteApp::ChooseStart() {
    // An address from the command line wins over the stored one. With nothing stored, the empty
    // default text fails ParseAddress and known stays empty.
    std::optional<RobotAddress> known = m_launch.address;
    if (!known) {
        RobotAddress stored{};
        if (ParseAddress(GetProfileString(kSettingsSection, kAddressEntry, "").c_str(), stored))
            known = stored;
    }
    // A named panel with no known address still brings up the dialog, which then offers the
    // default address.
    if (m_launch.panel != 0 && known)
        return StartChoice{m_launch.panel, *known, m_launch.audio};

    CPickDlg pick;
    pick.m_address = known.value_or(kDefaultRobotAddress);
    pick.m_audioEnabled = m_launch.audio ? 1 : 0;
    const int button = pick.DoModal();
    // Any other result means the dialog was left without choosing a panel.
    if (!IsPanelButton(button))
        return std::nullopt;
    return StartChoice{button, pick.m_address, pick.m_audioEnabled != 0};
}

bool CRemoteApp::ConnectToRobot(const RobotAddress& address) {
    CSearchDlg search;
    search.Create(IDD_SEARCH);
    search.ShowWindow(SW_SHOW);
    // Painted now, before the wait begins.
    search.UpdateWindow();

    // The connects and checks wait on the robot off the UI thread, so that the window paints meanwhile.
    ChannelCheck failed = ChannelCheck::Hello;
    RunOffUiThread([&] { failed = ConnectAndCheck(g_telemetryLink, g_commandLink, address); });
    search.DestroyWindow();
    // Despite its name, failed holds Passed on success; any other value selects the text of the
    // message box.
    if (failed == ChannelCheck::Passed)
        return true;
    AfxMessageBox(CheckFailureText(failed));
    return false;
}

namespace {

std::unique_ptr<CPanelDlg> CreatePanel(int button, const std::string& actionsFile) {
    switch (button) {
    case pick::kSimple:
        return std::make_unique<CSimpleDlg>();
    case pick::kSoccer:
        return std::make_unique<CSoccerDlg>();
    case pick::kComplex:
        return std::make_unique<CComplexDlg>(actionsFile);
    default:
        return nullptr;
    }
}

} // namespace

void CRemoteApp::RunPanel(int button, const RobotAddress& address) {
    // A pad drives while the panel runs; without one, or without SDL, nothing changes.
    CGamepad gamepad(g_drive, GetProfileString(kGamepadSection, kGamepadNameEntry, ""));
    gamepad.Start();
    // Declared after gamepad, so the panel is destroyed first, while the pad it points to still
    // exists.
    std::unique_ptr<CPanelDlg> panel = CreatePanel(button, m_launch.actionsFile);
    if (!panel)
        return;
    // All of these are set before DoModal, which returns only when the panel has closed.
    panel->m_robotAddressText = FormatAddress(address);
    panel->m_gamepad = &gamepad;
    panel->m_remoteAtStart = m_launch.remote;
    panel->m_remoteListen = {m_launch.remoteAddress, m_launch.remotePort};
    m_pMainWnd = panel.get();
    panel->DoModal();
    m_pMainWnd = nullptr;
}
