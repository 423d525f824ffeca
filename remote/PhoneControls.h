// SPDX-License-Identifier: MIT
// The names the page sends for its buttons, and what each one asks of the drive owner. The page names a
// control; the drive owner alone turns it into the open panel's text.
#pragma once

#include "drive/DriveMotions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct PhoneControl {
    enum class Kind : std::uint8_t { Walk, Stop, Pose, Kick };
    Kind kind = Kind::Stop;
    WalkMotion walk = WalkMotion::Fwd;
    Posture posture = Posture::Stand;
    Kick kick = Kick::Head;
};

struct NamedPhoneControl {
    std::string_view name;
    PhoneControl control;
};

// Every control the page may name, walks first.
std::span<const NamedPhoneControl> PhoneControls();
std::optional<PhoneControl> FindPhoneControl(std::string_view name);
// The name the page sends for control.
std::string_view PhoneControlName(const PhoneControl& control);
