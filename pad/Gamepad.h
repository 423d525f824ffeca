// SPDX-License-Identifier: MIT
// Driving with a game controller: SDL's game controller subsystem (no SDL window), polled from a timer on
// the UI thread, its events handed to the pad's rules and their requests to the drive owner as the source
// "pad". One pad drives, the first connected whose name matches the settings' wish; the others are ignored.
#pragma once

#include "drive/DriveSource.h"
#include "pad/PadRules.h"
#include "pad/PadTexts.h"
#include "platform/IntervalTimer.h"
#include "platform/TickClock.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

union SDL_Event;

// SDL's events drained this often while the pad is in use (its enable button held, or a button touched
// within kPadBusySpell): a stick's move is acted on within a poll.
inline constexpr int kPadPollMs = 10;
// And this often otherwise, without a pad included: each wake-up costs the processor more than the poll
// itself (about 50 us on a virtual machine), so an untouched pad is not polled a hundred times a second; but
// its Stop (the south button) must still go out within 20 ms of the press, whatever the pad did before.
inline constexpr int kPadIdlePollMs = 15;
inline constexpr std::chrono::seconds kPadBusySpell{2};

// The settings file's section and entry that pick a pad by name.
inline constexpr const char* kGamepadSection = "Gamepad";
inline constexpr const char* kGamepadNameEntry = "Name";

class CDriveControl;

class CGamepad {
  public:
    // Drives through drive; wantedName: drive only a pad whose name holds it (ignoring case); empty for the
    // first one.
    explicit CGamepad(CDriveControl& drive, std::string wantedName = {});
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // Starts SDL and the poll timer; false when SDL would not start (the tooltip says why).
    bool Start();
    // The pad's walk ended (one stop, when it drives), SDL closed, the timer stopped.
    void Stop();
    // The timer's work: SDL's events since the last poll, and whether a window of the program is active.
    void Poll();

    // From now on drives through drive (the team window's selected robot); the robot it drove before gets
    // the stop when the pad was walking it.
    void SetDrive(CDriveControl& drive);

    // The status line's text; empty without a pad that drives.
    std::string_view StatusText() const { return m_status; }
    // A line for the status line's tooltip: the controls, or why no pad drives.
    std::string_view TooltipText() const { return m_tooltip; }
    // How often the timer polls now, in milliseconds.
    int PollInterval() const { return m_interval; }

  private:
    class CDevice;

    void HandleEvent(const SDL_Event& event);
    void OpenFirst();
    bool Open(int deviceIndex);
    void Close();
    void FeedStick();
    void Apply(const PadRequest& request);
    void UpdateTexts();
    void UpdateInterval();

    std::string m_wantedName;
    CDriveControl* m_drive; // never null
    DriveSource m_source;
    CPadRules m_rules;
    CIntervalTimer m_timer;
    bool m_started = false;
    std::unique_ptr<CDevice> m_device;
    bool m_stickMoved = false;
    std::optional<TickTime> m_lastButton; // of the pad that drives
    int m_interval = kPadIdlePollMs;
    // What the texts say now: the pad's state, none without a pad; rebuilt only when it changes.
    bool m_textsShown = false;
    std::optional<PadState> m_shown;
    std::string m_status;
    std::string m_tooltip;
};
