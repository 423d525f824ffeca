// SPDX-License-Identifier: MIT
// Driving with a game controller: SDL's game controller subsystem (no SDL window), polled from a timer on
// the UI thread, its events handed to the pad's rules and their requests to the drive owner as the source
// "pad". One pad drives, the first connected whose name matches the settings' wish; the others are ignored.
#pragma once

#include "drive/DriveSource.h"
#include "pad/PadRules.h"
#include "pad/PadTexts.h"
#include "platform/IntervalTimer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

union SDL_Event;

// SDL's events drained this often: within a poll of a stick's move, and nothing to speak of when idle.
inline constexpr int kPadPollMs = 10;

// The settings file's section and entry that pick a pad by name.
inline constexpr const char* kGamepadSection = "Gamepad";
inline constexpr const char* kGamepadNameEntry = "Name";

class CGamepad {
  public:
    // wantedName: drive only a pad whose name holds it (ignoring case); empty for the first one.
    explicit CGamepad(std::string wantedName = {});
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    // Starts SDL and the poll timer; false when SDL would not start (the tooltip says why).
    bool Start();
    // The pad's walk ended (one stop, when it drives), SDL closed, the timer stopped.
    void Stop();
    // The timer's work: SDL's events since the last poll, and whether a window of the program is active.
    void Poll();

    // The status line's text; empty without a pad that drives.
    std::string_view StatusText() const { return m_status; }
    // A line for the status line's tooltip: the controls, or why no pad drives.
    std::string_view TooltipText() const { return m_tooltip; }

  private:
    class CDevice;

    void HandleEvent(const SDL_Event& event);
    void OpenFirst();
    bool Open(int deviceIndex);
    void Close();
    void FeedStick();
    void Apply(const PadRequest& request);
    void UpdateTexts();

    std::string m_wantedName;
    DriveSource m_source;
    CPadRules m_rules;
    CIntervalTimer m_timer;
    bool m_started = false;
    std::unique_ptr<CDevice> m_device;
    bool m_stickMoved = false;
    // What the texts say now: the pad's state, none without a pad; rebuilt only when it changes.
    bool m_textsShown = false;
    std::optional<PadState> m_shown;
    std::string m_status;
    std::string m_tooltip;
};
