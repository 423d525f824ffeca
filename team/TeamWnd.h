// SPDX-License-Identifier: MIT
// The team window: a tile per robot (picture, address, link, status line, who drives, Stop), one robot
// selected whose keys, pad and sound these are, Space to stop them all, and the fail-safe stop to every
// robot that walks when the window ends. Each robot runs on its own worker; nothing of one waits on another.
#pragma once

#include "platform/FrameWnd.h"
#include "platform/PostedCalls.h"
#include "remote/RemoteWnd.h"
#include "team/TeamLayout.h"
#include "team/TeamRobot.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CGamepad;
class CSessionRecorder;
class CViewWnd;
struct PanelTick;

inline constexpr const char* kTeamCaption = "Velkaro Team";
inline constexpr int kTeamTimerId = 1;
// Controls: the bar's buttons, then each tile's, kTileIdStride apart.
inline constexpr int kTeamStopAll = 90;
inline constexpr int kTeamExit = 91;
// A soccer team's speed buttons: kTeamSpeed plus the speed's place in kWalkSpeeds.
inline constexpr int kTeamSpeed = 92;
inline constexpr int kTileIdBase = 100;
inline constexpr int kTileIdStride = 10;
enum TileControl : int { kTileAddress, kTileLink, kTileStatus, kTileDriver, kTileStop, kTileRetry };
constexpr int TileControlId(int robot, TileControl control) {
    return kTileIdBase + robot * kTileIdStride + control;
}

// How the command log names the stop sent on the way out.
inline constexpr std::string_view kTeamExitReason = "exit";
inline constexpr std::string_view kTeamSignalReason = "signal";

struct TeamMember {
    RobotAddress address;
    std::string addressText;
};

class CTeamWnd : public CFrameWnd {
  public:
    // Two to four robots; soccer: the Soccer panel's requests and crosshair, else the Simple panel's.
    CTeamWnd(const std::vector<TeamMember>& members, bool soccer);
    ~CTeamWnd() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    // Builds and shows the window, starts every robot's checks and the timer.
    bool Open();
    // Opens it and runs until Exit, the close request or a stop signal; then closes down with why.
    void Run();
    // The fail-safe stop to each robot that walks, then every worker and link ended, and the session file
    // finished.
    void CloseDown(std::string_view why);
    // --session FILE, before Open: every robot's channels into one file from its first check on, each under
    // its own prefix, with its address in the metadata.
    void RecordSession(const std::filesystem::path& file, bool viewableImages);

    int RobotCount() const { return static_cast<int>(m_robots.size()); }
    CTeamRobot& Robot(int index) { return *m_robots[static_cast<std::size_t>(index)]; }
    int Selected() const { return m_selected; }
    // The selected robot's keys, pad and sound move to robot index; the one selected before loses the
    // focus (its key walk stops) and its sound.
    void Select(int index);
    // Space and the bar's button: each robot's Stop.
    void StopAll();
    // The pad follows the selection.
    void SetGamepad(CGamepad* gamepad);
    // The timer's work: each robot's tick and blind-driving watch, and the tiles' link texts.
    void RunTick();
    // The view window once F2 has opened it; null before.
    CViewWnd* ViewWindow() const { return m_viewWnd.get(); }
    int ViewRobot() const { return m_viewRobot; }
    // Before Open: where the phone remote listens, and whether it is on from the start (its pairing
    // address then printed on stdout).
    void UseRemote(const RemoteListen& listen, bool atStart);
    // P, here or in the view: the phone remote over every robot on or off.
    void ToggleRemote();
    // The remote's window once P or --remote has made it; null before.
    CRemoteWnd* RemoteWindow() const { return m_remoteWnd.get(); }

    bool PreTranslateMessage(const Message& message) override;

  protected:
    void OnPaint();
    void OnSize();
    void OnTimer(int id);
    void OnClose();
    void OnActivate(int state);
    void OnExit();
    void OnStopAll();
    void OnTileButton(int id);
    void OnSpeed(int id);
    LRESULT DefWindowProc(const Message& message, bool& handled) override;

  private:
    void Checked(int index);
    void ShowResult(int index);
    void UpdateTile(int index);
    void PlaceControls();
    // The speed buttons show the selected robot's.
    void ShowSpeed();
    void OpenView();
    // What the view window and the phones are handed of a robot's result; heard: it carries the sound played.
    PanelTick TickOf(int index, const TickResult& result, bool heard);

    std::vector<std::unique_ptr<CTeamRobot>> m_robots;
    bool m_soccer;
    int m_selected = 0;
    TeamLayout m_layout;
    CGamepad* m_gamepad = nullptr;
    std::vector<std::uint8_t> m_pcm; // the selected robot's last sound
    std::unique_ptr<CViewWnd> m_viewWnd;
    int m_viewRobot = -1;
    bool m_closedDown = false;
    std::unique_ptr<CSessionRecorder> m_session;
    RemoteListen m_remoteListen;
    bool m_remoteAtStart = false;
    std::unique_ptr<CRemoteWnd> m_remoteWnd;
    // Declared last: destroyed first, so that nothing is posted to a window half gone.
    std::unique_ptr<CPostTarget> m_posts;
};
