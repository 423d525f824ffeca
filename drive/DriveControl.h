// SPDX-License-Identifier: MIT
// The one owner of driving. Every source of motion (buttons, keys, typed texts, the actions file, the pad,
// the phones) says what its operator wants; this sends the open panel's text for it, keeps the last motion
// sent, applies every stop rule and decides who drives. Nothing else sends a motion text.
#pragma once

#include "drive/DriveKeys.h"
#include "drive/DriveMotions.h"
#include "drive/DriveSource.h"
#include "platform/TickClock.h"
#include "platform/WinTypes.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

class CLinkSocket;

// A robot told to walk gets the stop once no picture has come for this long after the walk.
inline constexpr std::chrono::seconds kBlindDrivingLimit{3};

enum class DriveResult : std::uint8_t {
    Sent,        // the text went out
    NotSent,     // the send failed (the desktop's sources were told in the usual message box)
    Refused,     // another source drives: Driver() says which
    Unavailable, // the open panel has no such control (a kick outside the Soccer panel)
};

class CDriveControl {
  public:
    explicit CDriveControl(CLinkSocket& link);

    // The open panel, and its walk style (none for the Simple panel, which sends plain walks). The style is
    // read at each walk, so the panel's speed buttons and style list take effect at once.
    void SetPanel(DrivePanel panel, const int* walkStyle);
    DrivePanel Panel() const { return m_panel; }

    // ---- What a source asks for ----
    DriveResult Walk(const DriveSource& source, WalkMotion motion);
    // Acts at once from any source, and ends the drive.
    DriveResult Stop(const DriveSource& source);
    DriveResult Pose(const DriveSource& source, Posture posture);
    DriveResult KickBall(const DriveSource& source, Kick kick);
    DriveResult Look(const DriveSource& source, HeadMove move);
    // A text of the desktop's own (typed in the command log, or an actions file's line) sent as it is; a
    // walk, a turn or a stop among them counts like any other.
    DriveResult SendText(const DriveSource& source, std::string_view text);

    // A source went away while it may drive (a pad unplugged or its enable released, a phone gone
    // silent): the stop, once, when it drives and the robot walks. True when it went out.
    bool SourceGone(const DriveSource& source);
    // Exit, SIGINT and SIGTERM: the stop when the robot was last told to walk, without a message box; why
    // names the cause in the command log ("exit", "signal").
    bool FailSafeStop(std::string_view why);
    // At the end of each panel tick: the stop once the camera has shown nothing for kBlindDrivingLimit
    // since the later of the last picture and the last walk.
    void EndTick(TickTime now, TickTime lastPicture);
    // When that stop falls due while the robot walks, so that a tick's waits for a silent robot end in time
    // for it.
    std::optional<TickTime> BlindStopDue(TickTime lastPicture) const;

    // ---- The keyboard, from every window that drives ----
    // A key message (WM_KEYDOWN or WM_KEYUP with the layer's key flags): true when it was driving's
    // (IsDriveKeyMessage) and has been acted on. kKeyAutoRepeat marks the keyboard's own repeats, which on X
    // and Wayland come as a release and a press: a flagged release is not the key let go.
    bool Key(unsigned message, int key, int flags);
    // The windows whose keys drive (the panel, the view): leaving them for any other window is a focus
    // lost, and only while one of them is active may the pad drive.
    void AddWindow(HWND window);
    void RemoveWindow(HWND window);
    // One of those windows lost the activation to taking (null: to no window of this program).
    void Deactivated(HWND taking);
    bool DesktopActive() const;

    // ---- State ----
    // When the last walk or turn went out, while it is still the last motion sent.
    std::optional<TickTime> LastWalkSent() const { return m_lastWalk; }
    bool Walking() const { return m_lastWalk.has_value(); }
    // The source of the walk the robot is on; none while it is not walking.
    std::optional<DriveSource> Driver() const;

    // As before anything was sent: nothing held, no walk, no window (a test's fresh start).
    void Reset();

  private:
    bool MayMove(const DriveSource& source) const;
    // A text asked for by source: a failed send tells the desktop's operator in a message box.
    DriveResult Send(const DriveSource& source, const char* text);
    // A stop sent without a message box, naming why (or the source that went away) in the command log.
    bool SendFailSafe(std::string_view why);
    void Note(const DriveSource& source, std::string_view text);
    void KeysFocusLost();

    CLinkSocket& m_link;
    DrivePanel m_panel = DrivePanel::Simple;
    const int* m_walkStyle = nullptr;
    std::optional<TickTime> m_lastWalk;
    DriveSource m_driver;
    CDriveKeys m_keys;
    std::vector<HWND> m_windows;
};
