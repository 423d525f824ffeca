// SPDX-License-Identifier: MIT
#include "pad/PadRules.h"

// Turns each report from the pad into at most one request for the drive owner. Buttons and trigger
// pulls pass through MayAct, which needs the pad attached, the enable button held and a window
// active; the stick also needs m_armed, which ArmWhenCentred sets. m_asked holds the walk last
// requested, so an unchanged sector asks for nothing and EndWalk gives its halt only once.
// Wherever m_armed is cleared m_asked is emptied too, so an unarmed pad has no walk outstanding.
PadRequest CPadRules::Attach(const PadSnapshot& snapshot) {
    m_attached = true;
    m_enable = snapshot.enable;
    m_armed = false;
    m_stick = snapshot.stick;
    m_sector.Reset();
    m_asked.reset();
    m_leftTrigger = snapshot.leftTrigger > kTriggerPressed;
    m_rightTrigger = snapshot.rightTrigger > kTriggerPressed;
    ArmWhenCentred();
    return {};
}

PadRequest CPadRules::Detach() {
    const PadRequest request = EndWalk();
    m_attached = false;
    m_enable = false;
    m_armed = false;
    m_sector.Reset();
    m_leftTrigger = m_rightTrigger = false;
    return request;
}

PadRequest CPadRules::SetActive(bool active) {
    if (active == m_active)
        return {};
    m_active = active;
    if (!active) {
        m_armed = false;
        return EndWalk();
    }
    ArmWhenCentred();
    return {};
}

PadRequest CPadRules::Stick(StickPosition position) {
    m_stick = position;
    // Followed even while the stick may not walk, so that the border it rests on keeps its hysteresis.
    const std::optional<WalkMotion> sector = m_sector.Update(position);
    // The report that arms the pad asks for nothing itself; a walk can start with the next one.
    if (!m_armed) {
        ArmWhenCentred();
        return {};
    }
    if (sector == m_asked)
        return {};
    if (!sector)
        return EndWalk();
    m_asked = sector;
    return *sector;
}

PadRequest CPadRules::Button(PadButton button, bool down) {
    if (button == PadButton::Enable) {
        if (down == m_enable)
            return {};
        m_enable = down;
        if (down) {
            ArmWhenCentred();
            return {};
        }
        m_armed = false;
        return EndWalk();
    }
    return down ? Press(button) : PadRequest{};
}

PadRequest CPadRules::Trigger(PadTrigger trigger, double travel) {
    bool& pressed = trigger == PadTrigger::Left ? m_leftTrigger : m_rightTrigger;
    // A pull to 0.6 kicks once; falling to 0.3 keeps it pressed, and only below 0.25 can it kick
    // again.
    if (pressed) {
        pressed = travel >= kTriggerReleased;
        return {};
    }
    if (travel <= kTriggerPressed)
        return {};
    // Noted before MayAct is asked, so a trigger pulled without the enable button does not kick
    // later when that button goes down.
    pressed = true;
    if (!MayAct())
        return {};
    return trigger == PadTrigger::Left ? Kick::PawLeft : Kick::PawRight;
}

PadRequest CPadRules::EndWalk() {
    if (!m_asked)
        return {};
    m_asked.reset();
    return PadHalt{};
}

void CPadRules::ArmWhenCentred() {
    // A stick at 0.32 counts as centred here, although CStickSector keeps a sector it already has
    // down to 0.30.
    if (m_armed || !MayAct() || !InDeadZone(m_stick))
        return;
    m_armed = true;
    // A sector kept from before would otherwise walk at once, short of the dead zone's edge.
    m_sector.Reset();
}

PadRequest CPadRules::Press(PadButton button) {
    if (button == PadButton::South) {
        // Like the keys held when X is pressed: the stick walks again only once it has been centred.
        m_asked.reset();
        // Cleared first because ArmWhenCentred does nothing when already armed; a centred stick is
        // armed again at once.
        m_armed = false;
        ArmWhenCentred();
        return PadStop{};
    }
    if (!MayAct())
        return {};
    switch (button) {
    case PadButton::West:
        return Posture::Stand;
    case PadButton::North:
        return Posture::Sit;
    case PadButton::East:
        return Posture::Lie;
    case PadButton::DpadUp:
        return HeadMove::Up;
    case PadButton::DpadDown:
        return HeadMove::Down;
    case PadButton::DpadLeft:
        return HeadMove::Left;
    case PadButton::DpadRight:
        return HeadMove::Right;
    case PadButton::Enable:
    case PadButton::South:
        break;
    }
    return {};
}
