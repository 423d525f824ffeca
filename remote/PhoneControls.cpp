// SPDX-License-Identifier: MIT
#include "remote/PhoneControls.h"

#include <array>

namespace {

// These three builders fill the fields their kind does not use with PhoneControl's own defaults.
// PhoneControlName compares all four fields, so other fillers would keep it from finding the
// entry.
constexpr PhoneControl WalkControl(WalkMotion motion) {
    return {PhoneControl::Kind::Walk, motion, Posture::Stand, Kick::Head};
}
constexpr PhoneControl PoseControl(Posture posture) {
    return {PhoneControl::Kind::Pose, WalkMotion::Fwd, posture, Kick::Head};
}
constexpr PhoneControl KickControl(Kick kick) {
    return {PhoneControl::Kind::Kick, WalkMotion::Fwd, Posture::Stand, kick};
}

// Each name and each control occurs once, so a lookup either way has one answer. The count must
// follow the entries: one too large would add an entry with an empty name.
constexpr std::array<NamedPhoneControl, 17> kControls = {{
    {"walk-fwd", WalkControl(WalkMotion::Fwd)},
    {"walk-bwd", WalkControl(WalkMotion::Bwd)},
    {"walk-fl", WalkControl(WalkMotion::ForwardLeft)},
    {"walk-fr", WalkControl(WalkMotion::ForwardRight)},
    {"walk-bl", WalkControl(WalkMotion::BackLeft)},
    {"walk-br", WalkControl(WalkMotion::BackRight)},
    {"turn-left", WalkControl(WalkMotion::TurnLeft)},
    {"turn-right", WalkControl(WalkMotion::TurnRight)},
    {"stop", PhoneControl{}},
    {"stand", PoseControl(Posture::Stand)},
    {"sit", PoseControl(Posture::Sit)},
    {"lie", PoseControl(Posture::Lie)},
    {"kick-head-left", KickControl(Kick::HeadLeft)},
    {"kick-head-right", KickControl(Kick::HeadRight)},
    {"kick-head", KickControl(Kick::Head)},
    {"kick-paw-left", KickControl(Kick::PawLeft)},
    {"kick-paw-right", KickControl(Kick::PawRight)},
}};

} // namespace

std::span<const NamedPhoneControl> PhoneControls() {
    return kControls;
}

std::optional<PhoneControl> FindPhoneControl(std::string_view name) {
    // The match is exact, case included: "stop" is found, "Stop" is not.
    for (const NamedPhoneControl& named : kControls)
        if (named.name == name)
            return named.control;
    return std::nullopt;
}

std::string_view PhoneControlName(const PhoneControl& control) {
    // Unused fields count too: a Stop whose walk is not Fwd matches no entry and gets the empty
    // name.
    for (const NamedPhoneControl& named : kControls)
        if (named.control.kind == control.kind && named.control.walk == control.walk &&
            named.control.posture == control.posture && named.control.kick == control.kick)
            return named.name;
    return {};
}
