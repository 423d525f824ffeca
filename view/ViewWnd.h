// SPDX-License-Identifier: MIT
// The view window: the panel's camera picture large (zoom 1 to 4, or fitting the window; nearest pixel or
// smoothed), the colour map over it on M, a status line of link readouts, snapshots on Ctrl+S, recording on
// Ctrl+R, and the command log pane on L. It makes no request of its own and reads no link: the panel hands
// it each tick's results in one call. Its drive keys go to the drive owner, like the panel's.
#pragma once

#include "link/CommandLog.h"
#include "platform/FrameWnd.h"
#include "platform/IntervalTimer.h"
#include "view/LinkReadout.h"
#include "view/StatusLine.h"
#include "view/TypedCommands.h"
#include "view/ViewLayout.h"
#include "view/ViewRecording.h"
#include "view/ViewState.h"
#include "vision/PanelTick.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr int kDefaultZoom = 3;
// The window's controls.
inline constexpr int kViewStatusLine = 100;
inline constexpr int kViewLogPane = 101;
inline constexpr int kViewCopyButton = 102;
inline constexpr int kViewCommandLine = 103;

class CDriveControl;

class CViewWnd : public CFrameWnd, public CTickListener {
  public:
    using Clock = std::chrono::steady_clock;

    // The window goes with its owner's window; this object may outlive both. Its keys and typed texts go to
    // drive; log is the robot's command log.
    CViewWnd(const CCommandLog& log, CDriveControl& drive);
    // Finishes a recording in progress.
    ~CViewWnd() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    // Shows the window above owner and gives it the keyboard; built the first time, with the size and zoom
    // it had last. lastPictureAt is when the panel last had a picture; readout how the links and the sound
    // stand until the next tick says.
    void Open(CWnd& owner, const std::string& robotAddress, std::optional<Clock::time_point> lastPictureAt,
              const LinkReadout& readout);
    bool IsOpen() const { return IsWindowVisible(); }

    // One tick's results: the camera request's picture (none when it failed) and how long it took, a
    // colour map with the channels the panel paints, then the links and sound. A recording takes the
    // picture here, as decoded.
    void TakeTick(const PanelTick& tick) override;
    // Ctrl+R: starts recording into the videos folder, or finishes the recording in progress. Closing the
    // window finishes it too, as does the end of the panel.
    void ToggleRecording();
    void StopRecording();
    // What P does: the panel turns the phone remote on or off.
    void SetRemoteKey(std::function<void()> toggle) { m_remoteKey = std::move(toggle); }

    const CViewState& State() const { return m_state; }
    const CViewRecording& Recording() const { return m_recording; }
    int Zoom() const { return m_zoom; }
    bool Smooth() const { return m_smooth; }
    bool LogShown() const { return m_logShown; }
    CRect PictureRect() const;
    std::string StatusText() const { return m_status.Text(); }
    std::string LogText() const;
    // The command log's input line: Enter sends its text to the robot as it is, Up and Down recall.
    const CTypedCommands& Typed() const { return m_typed; }

    // The view's keys and the drive keys, wherever the focus is in the window.
    bool PreTranslateMessage(const Message& message) override;

  protected:
    void OnPaint();
    void OnSize();
    void OnActivate(int state);
    void OnClose();
    void OnCopy();

  private:
    void Build(CWnd& owner, const std::string& robotAddress);
    ViewLayout Layout() const;
    void SetZoom(int zoom);
    void ToggleSmooth();
    void ToggleOverlay();
    void ToggleLog();
    void SaveSnapshot();
    void ShowNote(std::string note);
    void ShowStatus();
    void RefreshLog();
    void RememberSize() const;
    void RememberLooks() const;
    bool HandleCommandLineKey(const Message& message);
    // The view's own keys (drive keys aside), one case each; whether the key pressed was one of them.
    bool TakeViewKey(int key, int flags);
    void SendTypedCommand();
    void LoadTyped();
    void SaveTyped() const;
    void ResizeClamped(int width, int height);
    // Whole zooms by the nearest pixel are blown up here, which is cheaper than having them scaled as drawn.
    bool DrawsZoomed() const { return !m_smooth && m_zoom >= 1 && m_zoom <= kMostZoom; }
    void ZoomPicture();
    // The picture, status line and log pane brought up to date with what the view holds.
    void Refresh();

    const CCommandLog& m_log;
    CDriveControl& m_drive;
    // The line's age and "Live" go on with time between ticks, and a silent robot sends none.
    CIntervalTimer m_statusTimer;
    std::function<void()> m_remoteKey;
    CViewState m_state;
    CStatusLine m_status;
    CViewRecording m_recording;
    int m_zoom = kDefaultZoom;
    bool m_smooth = false;
    bool m_logShown = false;
    std::uint64_t m_logShownUpTo = 0; // log entries numbered below this are in the pane
    std::string m_note;               // a snapshot's, a recording's or a copy's outcome, shown for a while
    Clock::time_point m_noteUntil{};
    ClientSize m_size{};
    std::vector<std::uint8_t> m_zoomed; // the picture at m_zoom, while DrawsZoomed()
    CTypedCommands m_typed;
    std::string m_padStatus;  // the game controller's part of the status line, empty without one
    std::string m_padTooltip; // its controls, or why there is none
};
