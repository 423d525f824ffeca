// SPDX-License-Identifier: MIT
// SDL's virtual game controller, for tests and benchmarks: a pad that the game controller subsystem finds
// and opens like a plugged-in one, moved by hand. Needs no device and no display. Not part of the program.
#pragma once

#include "pad/PadRules.h"

#include <cstdint>

struct _SDL_Joystick;

inline constexpr const char* kVirtualPadName = "Velkaro Virtual Pad";

class CVirtualPad {
  public:
    // Plugs the pad in (its events come with the next poll); Attached() says whether SDL took it.
    explicit CVirtualPad(const char* name = kVirtualPadName);
    ~CVirtualPad(); // unplugs it when still in
    CVirtualPad(const CVirtualPad&) = delete;
    CVirtualPad& operator=(const CVirtualPad&) = delete;

    bool Attached() const { return m_joystick != nullptr; }
    // In fractions of full deflection, y up.
    void Stick(double x, double y);
    void Trigger(PadTrigger trigger, double travel);
    void Button(PadButton button, bool down);
    // Another button than those that act (Start), to show that it does nothing.
    void Start(bool down);
    void Unplug();

  private:
    bool m_subsystem = false;
    std::int32_t m_instance = -1; // SDL's joystick instance id
    _SDL_Joystick* m_joystick = nullptr;
};
