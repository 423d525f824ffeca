// SPDX-License-Identifier: MIT
// What a game controller's operator asks the drive owner for, from what the pad reports: the enable button
// held, the left stick's sector, the face buttons, triggers and d-pad. It knows nothing of SDL: the SDL side
// only reports, the rules decide, and the drive owner sends.
//
// The stick walks only with the enable button held, a window of the program active, and the stick seen in
// the dead zone since the pad came, the enable button went down, the focus came back or the pad's own
// Stop; the walk it asked for ends (PadHalt) when any of these goes away. Stop acts at any time; the other
// buttons need the enable button held and a window active.
#pragma once

#include "drive/DriveMotions.h"
#include "pad/StickSector.h"

#include <cstdint>
#include <optional>
#include <variant>

// The walk the pad asked for ends: the stop goes out when the pad drives and the robot walks.
struct PadHalt {
    bool operator==(const PadHalt&) const = default;
};
// The Stop button: the stop at once, whoever drives.
struct PadStop {
    bool operator==(const PadStop&) const = default;
};

// What to ask the drive owner for; monostate: nothing.
using PadRequest = std::variant<std::monostate, WalkMotion, PadHalt, PadStop, Posture, Kick, HeadMove>;

// The buttons that act, by their place on the pad (the south face button whatever its label).
enum class PadButton : std::uint8_t {
    Enable, // the left shoulder
    South,
    West,
    North,
    East,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
};

enum class PadTrigger : std::uint8_t { Left, Right };

// A trigger counts as pressed past this, and as let go again below the lower figure (fractions of its
// travel), so that one resting half-way does not kick twice.
inline constexpr double kTriggerPressed = 0.5;
inline constexpr double kTriggerReleased = 0.25;

// What the pad reads when it comes.
struct PadSnapshot {
    StickPosition stick;
    bool enable = false;
    double leftTrigger = 0;
    double rightTrigger = 0;
};

class CPadRules {
  public:
    // A pad came (plugged in, or taken over from one that went): it drives only once its stick has been
    // seen in the dead zone with the enable button held.
    PadRequest Attach(const PadSnapshot& snapshot);
    // The pad went (unplugged, out of range, or the program lets it go).
    PadRequest Detach();
    // Whether a window of the program is active; losing it ends the pad's walk.
    PadRequest SetActive(bool active);

    PadRequest Stick(StickPosition position);
    PadRequest Button(PadButton button, bool down);
    PadRequest Trigger(PadTrigger trigger, double travel);

    bool Attached() const { return m_attached; }
    bool EnableHeld() const { return m_enable; }
    // The enable button held and the stick seen centred since: the stick walks.
    bool Armed() const { return m_armed; }

  private:
    PadRequest EndWalk();
    void ArmWhenCentred();
    PadRequest Press(PadButton button);
    bool MayAct() const { return m_attached && m_enable && m_active; }

    bool m_attached = false;
    bool m_active = false;
    bool m_enable = false;
    bool m_armed = false;
    StickPosition m_stick;
    CStickSector m_sector;
    std::optional<WalkMotion> m_asked; // the walk the pad asked for, until it ends
    bool m_leftTrigger = false;
    bool m_rightTrigger = false;
};
