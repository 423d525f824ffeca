// SPDX-License-Identifier: MIT
// The controls every panel has, by the motion each one asks for.
#pragma once

#include "drive/DriveMotions.h"
#include "drive/DriveSource.h"

#include <optional>
#include <span>

// A button that sends one fixed text that moves nothing.
struct CommandButton {
    int id;
    const char* text;
};

// The button's text in a table of them; null when the table has no such button.
const char* FindCommandText(std::span<const CommandButton> buttons, int id);

// A control id and the motion it asks for.
template <class Meaning> struct MotionButton {
    int id;
    Meaning meaning;
};

template <class Meaning>
std::optional<Meaning> FindMotion(std::span<const MotionButton<Meaning>> buttons, int id) {
    for (const MotionButton<Meaning>& button : buttons)
        if (button.id == id)
            return button.meaning;
    return std::nullopt;
}

// Stand, Sit and Lie; Stop is a button of its own.
std::span<const MotionButton<Posture>> PostureButtons();
std::span<const MotionButton<WalkMotion>> WalkPadButtons();
