// SPDX-License-Identifier: MIT
// The page's messages: a verb and at most one word, in plain ASCII. "down walk-fwd", "held walk-fwd" (every
// 200 ms while held), "up walk-fwd", "tap sit", "leave" (the page is going away or lost the pointer),
// "shown 12" (picture 12 drawn), "listen 1", "robot 2" (the robot to watch and drive, from 1). Anything else
// is refused whole.
#pragma once

#include "remote/PhoneControls.h"

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::size_t kPageMessageBytes = 1024;
// The most robots one remote serves: "robot N" names one of 1 to this (the remote checks its own count).
inline constexpr int kMostServedRobots = 4;

struct PageMessage {
    enum class Kind : std::uint8_t { Down, Held, Up, Tap, Leave, Shown, Listen, Robot };
    Kind kind = Kind::Leave;
    PhoneControl control;     // Down, Held and Up: a walk; Tap: any other control
    std::uint32_t number = 0; // Shown: the picture; Listen: 0 or 1; Robot: 1 to kMostServedRobots
};

std::optional<PageMessage> ParsePageMessage(std::string_view text);
