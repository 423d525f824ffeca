// SPDX-License-Identifier: MIT
#include "pad/Gamepad.h"

#include "drive/DriveControl.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace {

// Turns a game controller's events into drive commands. Each timer poll first tells the rules
// whether the program is active, then drains SDL's queue through HandleEvent; m_rules answers each
// input with a request that Apply passes to the current drive. Stick events only set m_stickMoved,
// and the position is read once afterwards or just before a button. Start must succeed before Poll
// does anything, and the texts and poll interval are brought up to date at the end of each poll.
constexpr double kAxisFull = SDL_JOYSTICK_AXIS_MAX;

double Fraction(Sint16 value) {
    // The lowest value, -32768, divides to slightly below -1, so the clamp is needed.
    return std::clamp(value / kAxisFull, -1.0, 1.0);
}

PadFamily FamilyOf(SDL_GameControllerType type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return PadFamily::PlayStation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return PadFamily::Nintendo;
    default:
        return PadFamily::Xbox;
    }
}

// SDL's A, B, X and Y are places (south, east, west, north) once its button-label hint is off.
std::optional<PadButton> ButtonOf(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return PadButton::Enable;
    case SDL_CONTROLLER_BUTTON_A:
        return PadButton::South;
    case SDL_CONTROLLER_BUTTON_X:
        return PadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
        return PadButton::North;
    case SDL_CONTROLLER_BUTTON_B:
        return PadButton::East;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return PadButton::DpadRight;
    default:
        // Other buttons ask for nothing, though touching one still counts as use of the pad.
        return std::nullopt;
    }
}

// Joins the lambdas' call operators in one object, so that std::visit picks by the request's type.
// A request type that no lambda accepts does not compile.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

// The one open controller.
class CGamepad::CDevice {
  public:
    // Takes over an open controller, which the destructor closes.
    CDevice(SDL_GameController* controller, std::string name)
        : m_controller(controller), m_id(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))),
          m_name(std::move(name)), m_family(FamilyOf(SDL_GameControllerGetType(controller))) {}
    ~CDevice() { SDL_GameControllerClose(m_controller); }
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // SDL's instance ID, as carried by axis, button and removal events; it is not the device index
    // that Open takes.
    SDL_JoystickID Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    PadFamily Family() const { return m_family; }

    // SDL's y grows downwards.
    StickPosition Stick() const {
        // Negated so that pushing the stick up gives a positive y.
        return {Axis(SDL_CONTROLLER_AXIS_LEFTX), -Axis(SDL_CONTROLLER_AXIS_LEFTY)};
    }
    PadSnapshot Snapshot() const {
        return {Stick(), SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) != 0,
                Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)};
    }

  private:
    double Axis(SDL_GameControllerAxis axis) const {
        return Fraction(SDL_GameControllerGetAxis(m_controller, axis));
    }

    SDL_GameController* m_controller;
    SDL_JoystickID m_id;
    std::string m_name;
    PadFamily m_family;
};

CGamepad::CGamepad(CDriveControl& drive, std::string wantedName)
    : m_wantedName(std::move(wantedName)), m_drive(&drive), m_source(DriveSourceKind::Pad, 0, "pad"),
      m_timer([this] { Poll(); }) {}

CGamepad::~CGamepad() {
    Stop();
}

bool CGamepad::Start() {
    if (m_started)
        return true;
    // SDL's own SIGINT and SIGTERM handlers would take the program's fail-safe stop away.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Whether the pad may drive is decided by the program's windows, not SDL's (it has none).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Nintendo pads would otherwise swap A and B: Stop stays the south button on every pad.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // The hints are set before this call because SDL reads them as it starts. On failure m_started
    // stays false, so Start may be called again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        m_tooltip = PadFailedTooltipText(SDL_GetError());
        return false;
    }
    m_started = true;
    // Makes UpdateTexts write even if the state is unchanged, replacing the tooltip of an earlier
    // failed start.
    m_textsShown = false;
    m_interval = kPadIdlePollMs;
    m_timer.Start(m_interval);
    UpdateTexts();
    return true;
}

void CGamepad::SetDrive(CDriveControl& drive) {
    if (&drive == m_drive)
        return;
    // The old drive is told before the pointer changes; afterwards nothing here could reach it.
    m_drive->SourceGone(m_source);
    m_drive = &drive;
}

void CGamepad::Stop() {
    if (!m_started)
        return;
    // Closed first, while SDL still runs, because the device's destructor calls into SDL. The
    // drive must still exist too, as Detach's request goes to it.
    Close();
    m_timer.Stop();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The last user of SDL frees what it keeps beyond its subsystems.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
    m_started = false;
    m_status.clear();
    m_textsShown = false;
}

void CGamepad::Poll() {
    if (!m_started)
        return;
    // Before this poll's events: a stick moved after the focus went must not walk.
    if (m_device)
        Apply(m_rules.SetActive(m_drive->DesktopActive()));
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        HandleEvent(event);
    // However many axis events a poll brings, x and y are read together here, once.
    if (m_stickMoved)
        FeedStick();
    UpdateTexts();
    UpdateInterval();
}

void CGamepad::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // SDL also reports pads already connected when it starts, so Start need not look for them.
        // For this event, which is a device index.
        if (!m_device)
            Open(event.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (m_device && event.cdevice.which == m_device->Id()) {
            Close();
            // A pad plugged in while another was driving had its added event ignored, so the list
            // is searched again.
            OpenFirst();
        }
        return;
    case SDL_CONTROLLERAXISMOTION:
        if (!m_device || event.caxis.which != m_device->Id())
            return;
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            m_stickMoved = true;
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT)
            Apply(m_rules.Trigger(PadTrigger::Left, Fraction(event.caxis.value)));
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
            Apply(m_rules.Trigger(PadTrigger::Right, Fraction(event.caxis.value)));
        return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (!m_device || event.cbutton.which != m_device->Id())
            return;
        // Presses and releases both count, and keep the fast polling going for kPadBusySpell.
        m_lastButton = TickClockNow();
        // The stick as it is now, before the button: an enable pressed with the stick held arms nothing.
        if (m_stickMoved)
            FeedStick();
        if (const std::optional<PadButton> button = ButtonOf(event.cbutton.button))
            Apply(m_rules.Button(*button, event.type == SDL_CONTROLLERBUTTONDOWN));
        return;
    default:
        return;
    }
}

void CGamepad::OpenFirst() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (Open(index))
            return;
}

// The index is a place in SDL's present device list, and may mean another pad once that list
// changes. False leaves m_device as it was.
bool CGamepad::Open(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex) == SDL_FALSE)
        return false;
    const char* sdlName = SDL_GameControllerNameForIndex(deviceIndex);
    // SDL may have no name for a pad and return null, which is treated as an empty name.
    std::string name = CleanPadName(sdlName != nullptr ? sdlName : "");
    if (!PadNameMatches(name, m_wantedName))
        return false;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return false;
    m_device = std::make_unique<CDevice>(controller, std::move(name));
    m_stickMoved = false;
    m_lastButton.reset();
    m_textsShown = false;
    // The rules learn whether the program is active before they see the pad; the request returned
    // here is not applied.
    m_rules.SetActive(m_drive->DesktopActive());
    // The snapshot tells the rules what is already held or pushed as the pad connects.
    Apply(m_rules.Attach(m_device->Snapshot()));
    return true;
}

void CGamepad::Close() {
    if (!m_device)
        return;
    Apply(m_rules.Detach());
    m_device.reset();
    // A stick move and the pad's removal can arrive in one poll; with the flag left set, FeedStick
    // would use a null m_device.
    m_stickMoved = false;
    m_textsShown = false;
}

void CGamepad::FeedStick() {
    // The caller makes sure a pad is open: the flag is set only with one and cleared when it
    // closes.
    m_stickMoved = false;
    Apply(m_rules.Stick(m_device->Stick()));
}

// An empty request does nothing. A halt withdraws the pad as a source, as SetDrive does, while
// PadStop calls the drive's Stop.
void CGamepad::Apply(const PadRequest& request) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [this](WalkMotion motion) { m_drive->Walk(m_source, motion); },
                   [this](PadHalt) { m_drive->SourceGone(m_source); },
                   [this](PadStop) { m_drive->Stop(m_source); },
                   [this](Posture posture) { m_drive->Pose(m_source, posture); },
                   [this](Kick kick) { m_drive->KickBall(m_source, kick); },
                   [this](HeadMove move) { m_drive->Look(m_source, move); },
               },
               request);
}

void CGamepad::UpdateTexts() {
    std::optional<PadState> state;
    // Without the enable button the state is Waiting; with it held, Driving once the rules are
    // armed and Centring until then.
    if (m_device)
        state = !m_rules.EnableHeld() ? PadState::Waiting
                : m_rules.Armed()     ? PadState::Driving
                                      : PadState::Centring;
    // The state alone is not enough: if one pad is swapped for another within a poll, both may be
    // Waiting, yet the name differs. Open and Close therefore clear m_textsShown.
    if (m_textsShown && state == m_shown)
        return;
    m_textsShown = true;
    m_shown = state;
    if (!m_device) {
        m_status.clear();
        m_tooltip = NoPadTooltipText(m_wantedName);
        return;
    }
    m_status = PadStatusText(m_device->Name(), m_device->Family(), *state);
    m_tooltip = PadTooltipText(m_device->Family());
}

void CGamepad::UpdateInterval() {
    // With enable released, a button touched 1.5 s ago still gives 10 ms polls; after 2 s they
    // return to 15 ms.
    const bool busy = m_device && (m_rules.EnableHeld() ||
                                   (m_lastButton && TickClockNow() - *m_lastButton < kPadBusySpell));
    const int interval = busy ? kPadPollMs : kPadIdlePollMs;
    // The timer is restarted only when the interval changes, not on each poll.
    if (interval == m_interval)
        return;
    m_interval = interval;
    m_timer.Start(interval);
}
