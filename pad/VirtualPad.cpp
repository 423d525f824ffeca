// SPDX-License-Identifier: MIT
#include "pad/VirtualPad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace {

// SDL's own layout for a virtual game controller: its buttons and axes in the order of SDL's enums.
constexpr int kAxes = SDL_CONTROLLER_AXIS_MAX;
// The d-pad's right is the highest button used here, and the count is one more since SDL numbers
// buttons from 0.
constexpr int kButtons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;

Sint16 AxisValue(double fraction) {
    // Clamped first, as a larger fraction would not fit a Sint16. Full deflection gives 32767 one
    // way and -32767 the other.
    return static_cast<Sint16>(std::lround(std::clamp(fraction, -1.0, 1.0) * SDL_JOYSTICK_AXIS_MAX));
}

// A trigger's axis runs from its minimum, let go, to its maximum, pulled fully.
Sint16 TriggerValue(double travel) {
    // Travel 0 gives -32768 and 1 gives 32767, so half-way lies next to the axis's zero.
    const double range = double{SDL_JOYSTICK_AXIS_MAX} - SDL_JOYSTICK_AXIS_MIN;
    return static_cast<Sint16>(std::lround(SDL_JOYSTICK_AXIS_MIN + std::clamp(travel, 0.0, 1.0) * range));
}

int SdlButton(PadButton button) {
    // SDL names the face buttons by their Xbox labels, so A is the south one whatever the pad.
    switch (button) {
    case PadButton::Enable:
        return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case PadButton::South:
        return SDL_CONTROLLER_BUTTON_A;
    case PadButton::West:
        return SDL_CONTROLLER_BUTTON_X;
    case PadButton::North:
        return SDL_CONTROLLER_BUTTON_Y;
    case PadButton::East:
        return SDL_CONTROLLER_BUTTON_B;
    case PadButton::DpadUp:
        return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case PadButton::DpadDown:
        return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case PadButton::DpadLeft:
        return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case PadButton::DpadRight:
        return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

} // namespace

CVirtualPad::CVirtualPad(const char* name) {
    // Set before SDL starts, since it is read then; without it SDL would take over SIGINT and
    // SIGTERM from the host program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Remembered so that the destructor gives back only a subsystem that was really started.
    m_subsystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (!m_subsystem)
        return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = kAxes;
    desc.nbuttons = kButtons;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return;
    // The device index is good only for now, as it shifts when pads come and go; the instance id
    // stays with this pad and lets Unplug find it.
    m_instance = SDL_JoystickGetDeviceInstanceID(index);
    m_joystick = SDL_JoystickOpen(index);
}

CVirtualPad::~CVirtualPad() {
    // Must come before the subsystem is quit, because closing and detaching need it running.
    Unplug();
    if (!m_subsystem)
        return;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // SDL counts the users of each subsystem, so full shutdown waits until none is left running,
    // and a caller still using SDL keeps it.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

void CVirtualPad::Stick(double x, double y) {
    SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTX, AxisValue(x));
    // SDL's y axis grows downwards, so up is negative: y = 1 is sent as -32767.
    SDL_JoystickSetVirtualAxis(m_joystick, SDL_CONTROLLER_AXIS_LEFTY, AxisValue(-y));
}

void CVirtualPad::Trigger(PadTrigger trigger, double travel) {
    const int axis =
        trigger == PadTrigger::Left ? SDL_CONTROLLER_AXIS_TRIGGERLEFT : SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    SDL_JoystickSetVirtualAxis(m_joystick, axis, TriggerValue(travel));
}

void CVirtualPad::Button(PadButton button, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, SdlButton(button), down ? SDL_PRESSED : SDL_RELEASED);
}

void CVirtualPad::Start(bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, SDL_CONTROLLER_BUTTON_START, down ? SDL_PRESSED : SDL_RELEASED);
}

void CVirtualPad::Unplug() {
    // Makes a second call harmless, such as the destructor's after an explicit Unplug.
    if (m_joystick == nullptr)
        return;
    SDL_JoystickClose(m_joystick);
    // From here Attached() is false.
    m_joystick = nullptr;
    // The index it was attached at may have moved as other pads came and went.
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickIsVirtual(index) && SDL_JoystickGetDeviceInstanceID(index) == m_instance) {
            // Detaching renumbers the devices, so the loop must not go on after it.
            SDL_JoystickDetachVirtual(index);
            return;
        }
}
