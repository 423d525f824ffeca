// SPDX-License-Identifier: MIT
// What the three control panels share: the frame and icon, the set-up order, the tick, the posture
// buttons, the walk pad and Exit. Each panel adds its own set-up, the requests its ticks make (its tick plan)
// and how it shows their results; every motion goes to the drive owner. The robot's worker runs each tick's
// requests; the panel shows the result when it comes and hands it to the view window and the other
// listeners in one call.
#pragma once

#include "drive/DriveMotions.h"
#include "link/TickPlan.h"
#include "link/TickResult.h"
#include "panels/PanelCommands.h"
#include "platform/Dialog.h"
#include "platform/PostedCalls.h"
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

class CPanelDlg : public CDialog {
  public:
    // walkStyle is the panel's own (none for the Simple panel's plain walks), read at each walk; plan the
    // requests its ticks make.
    CPanelDlg(int templateId, DrivePanel drivePanel, const int* walkStyle, const TickPlan& plan);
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
    // Results the panel has shown since it opened.
    std::uint64_t TicksShown() const { return m_ticksShown; }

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
    // However the panel ends, its ticks stop and a recording is finished before its window goes. A panel
    // that handles WM_DESTROY itself calls this first.
    void OnDestroy();
    void OnPhotoDoubleClick();
    void OpenView();

    // A colour map a tick brought: painted into the panel's colour view, channel by channel in the given
    // order and in each channel's colour, and handed to the tick's listeners.
    void ShowColorMap(CColorView& view, const ColorMapBytes& map, std::span<const int> channels);
    // The battery, distance and ball a tick brought, for the listeners.
    void ReportStatus(const RobotStatus& status) { m_tick.status = status; }

    // The panel's views after the photo view, then its own set-up; false stops the set-up there.
    virtual void AttachViews() {}
    virtual bool SetUpPanel() { return true; }
    // What the panel shows of a result beyond the picture, after the photo view has taken it.
    virtual void ShowTick(const TickResult& result) = 0;

  private:
    // The view window while it is open, to be handed the tick's results; null otherwise.
    CViewWnd* ShownView() const;
    void SetDriveKeyTips();
    void StartTicks();
    // The robot's worker has a result waiting: shown in one step.
    void ShowResult();
    void HandTickOn(const TickResult& result);

    TickPlan m_plan;
    std::unique_ptr<CPostTarget> m_posts; // the worker's results come to the UI thread through it
    TickTime m_lastPicture;
    bool m_pictureShown = false; // since the panel opened
    bool m_linkLost = false;     // as the last result found the links
    std::uint64_t m_ticksShown = 0;
    PanelTick m_tick;
    std::vector<std::uint8_t> m_tickSound; // the last result's PCM
    std::vector<CTickListener*> m_listeners;
    std::unique_ptr<CViewWnd> m_viewWnd;
    std::unique_ptr<CRemoteWnd> m_remoteWnd;
    DrivePanel m_drivePanel;
    const int* m_walkStyle;
};
