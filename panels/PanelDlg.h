// SPDX-License-Identifier: MIT
// What the three control panels share: the frame and icon, the set-up order, the 250 ms tick, the posture
// buttons, the walk pad and Exit. Each panel adds its own set-up, tick work and controls.
#pragma once

#include "link/Reconnect.h"
#include "panels/PanelCommands.h"
#include "platform/Dialog.h"
#include "platform/TickClock.h"
#include "remote/RemoteWnd.h"
#include "view/DriveKeys.h"
#include "view/ViewHost.h"
#include "vision/ColorMap.h"
#include "vision/PhotoView.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CColorView;
class CViewWnd;

inline constexpr int kPanelTickMs = 250;
inline constexpr int kStatusTextSize = 64;
// A robot told to walk gets the stop once no picture has come for this long after the walk.
inline constexpr std::chrono::seconds kBlindDrivingLimit{3};

class CPanelDlg : public CDialog, public CViewHost {
  public:
    explicit CPanelDlg(int templateId);
    ~CPanelDlg() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    HICON m_hIcon;
    CPhotoView m_photoView;
    // The robot's address as the user wrote it, for the view window's title.
    std::string m_robotAddressText;
    // Where the phone remote listens, and whether it is on from the start (it then prints its pairing
    // address on stdout).
    RemoteListen m_remoteListen;
    bool m_remoteAtStart = false;

    // The view window once F2 or a double-click on the picture has opened it; null before.
    CViewWnd* ViewWindow() const { return m_viewWnd.get(); }

    // Keyboard driving: a drive key (IsDriveKeyMessage) pressed or released in this panel, or in a window
    // that forwards them to it.
    void HandleDriveKey(int key, bool down, bool autoRepeat) override;
    // A window that forwards the drive keys: the panel handing the activation to it keeps driving.
    void SetDriveWindow(HWND window) { m_driveWindow = window; }
    // That window lost the activation to one that is not this panel: the stop, when a key was held.
    void HandleDriveFocusLost() override;
    void TogglePhoneRemote() override;
    // The phone remote's window once it was first turned on; null before.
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
    void OnPosture(int id);
    void OnWalkPad(int id);
    void OnExit();
    void OnActivate(int state);
    // However the panel ends, a recording is finished before its window goes. A panel that handles
    // WM_DESTROY itself calls this first.
    void OnDestroy();
    void OnPhotoDoubleClick();
    void OpenView();

    // The tick's camera request: the photo view's refresh, whose picture goes to an open view window as
    // decoded, before anything is drawn into it.
    bool RefreshPicture(FrameHeader* header = nullptr);
    // A colour map the tick fetched: painted into the panel's colour view, channel by channel in the given
    // order and in each channel's colour, and handed to an open view window for its overlay.
    void ShowColorMap(CColorView& view, std::span<const std::uint8_t, kColorMapSize> map,
                      std::span<const int> channels);

    // The panel's views after the photo view, then its own set-up; false stops the set-up there.
    virtual void AttachViews() {}
    virtual bool SetUpPanel() { return true; }
    virtual void Tick() = 0;
    // The Simple panel sends the button's plain text; the others override with their walk style.
    virtual void Walk(const WalkPadButton& button);
    // What the robot must be told again once the command channel is reconnected.
    virtual void RestoreAfterReconnect() {}

  private:
    // The view window while it is open, to be handed the tick's results; null otherwise.
    CViewWnd* ShownView() const;
    bool RefreshPictureForView(FrameHeader* header);
    void SetDriveKeyTips();
    // The fail-safe and reconnection work that follows the panel's own tick.
    void EndOfTick();

    CDriveKeys m_driveKeys;
    HWND m_driveWindow = nullptr;
    CReconnect m_reconnect{g_telemetryLink, g_commandLink};
    TickTime m_lastPicture;
    std::unique_ptr<CViewWnd> m_viewWnd;
    std::unique_ptr<CRemoteWnd> m_remoteWnd;
    PhotoBuffer m_phonePicture{};
    bool m_phonePictureFetched = false;
};
