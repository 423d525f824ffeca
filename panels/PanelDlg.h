// SPDX-License-Identifier: MIT
// What the three control panels share: the frame and icon, the set-up order, the tick, the posture
// buttons, the walk pad and Exit. Each panel adds its own set-up, tick work and controls; every motion goes
// to the drive owner, and each tick's results go to the view window and the other listeners in one call.
#pragma once

#include "drive/DriveMotions.h"
#include "link/Reconnect.h"
#include "panels/PanelCommands.h"
#include "platform/Dialog.h"
#include "platform/TickClock.h"
#include "remote/RemoteWnd.h"
#include "vision/ColorMap.h"
#include "vision/PanelTick.h"
#include "vision/PhotoView.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CColorView;
class CGamepad;
class CViewWnd;

inline constexpr int kPanelTickMs = static_cast<int>(kTickInterval.count());
inline constexpr int kStatusTextSize = 64;

class CPanelDlg : public CDialog {
  public:
    // walkStyle is the panel's own (none for the Simple panel's plain walks), read at each walk.
    CPanelDlg(int templateId, DrivePanel drivePanel, const int* walkStyle);
    ~CPanelDlg() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    HICON m_hIcon;
    CPhotoView m_photoView;
    // The robot's address as the user wrote it, for the view window's title.
    std::string m_robotAddressText;
    // The game controller, for the view window's status line; null without one.
    const CGamepad* m_gamepad = nullptr;
    // Where the phone remote listens, and whether it is on from the start (it then prints its pairing
    // address on stdout).
    RemoteListen m_remoteListen;
    bool m_remoteAtStart = false;

    // The view window once F2 or a double-click on the picture has opened it; null before.
    CViewWnd* ViewWindow() const { return m_viewWnd.get(); }
    // Listeners besides the view window get every tick's results while they are added.
    void AddTickListener(CTickListener& listener);
    void RemoveTickListener(CTickListener& listener);
    // P in the view window: the phone remote on, or off. Its window once first turned on; null before.
    void TogglePhoneRemote();
    CRemoteWnd* RemoteWindow() const { return m_remoteWnd.get(); }

    bool PreTranslateMessage(const Message& message) override;

  protected:
    bool OnInitDialog() override;
    // A panel is left only by Exit: OK, Cancel, Escape and the close request do nothing.
    void OnOK() override {}
    void OnCancel() override {}

    void OnPaint();
    HICON OnQueryDragIcon();
    void OnTimer(int id);
    void OnStop();
    void OnPosture(int id);
    void OnWalkPad(int id);
    void OnExit();
    void OnActivate(int state);
    // However the panel ends, a recording is finished before its window goes. A panel that handles
    // WM_DESTROY itself calls this first.
    void OnDestroy();
    void OnPhotoDoubleClick();
    void OpenView();

    // The tick's camera request: the photo view's refresh, whose picture goes to the tick's listeners as
    // decoded, before anything is drawn into it.
    bool RefreshPicture(FrameHeader* header = nullptr);
    // A colour map the tick fetched: painted into the panel's colour view, channel by channel in the given
    // order and in each channel's colour, and handed to the tick's listeners.
    void ShowColorMap(CColorView& view, std::span<const std::uint8_t, kColorMapSize> map,
                      std::span<const int> channels);
    // The battery, distance and ball the tick asked for, for the listeners.
    void ReportStatus(const RobotStatus& status) { m_tick.status = status; }

    // The panel's views after the photo view, then its own set-up; false stops the set-up there.
    virtual void AttachViews() {}
    virtual bool SetUpPanel() { return true; }
    virtual void Tick() = 0;
    // What the robot must be told again once the command channel is reconnected.
    virtual void RestoreAfterReconnect() {}

  private:
    // The view window while it is open, to be handed the tick's results; null otherwise.
    CViewWnd* ShownView() const;
    void SetDriveKeyTips();
    // The reconnection and the blind-driving stop, after the panel's own tick.
    void ReconnectAndWatch();
    void HandTickOn();

    CReconnect m_reconnect{g_telemetryLink, g_commandLink};
    TickTime m_lastPicture;
    PanelTick m_tick;
    std::unique_ptr<PhotoBuffer> m_tickPicture; // the tick's picture as decoded
    std::array<std::uint8_t, kColorMapSize> m_tickMap{};
    std::vector<CTickListener*> m_listeners;
    std::unique_ptr<CViewWnd> m_viewWnd;
    std::unique_ptr<CRemoteWnd> m_remoteWnd;
    DrivePanel m_drivePanel;
    const int* m_walkStyle;
};
