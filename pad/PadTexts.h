// SPDX-License-Identifier: MIT
// What the program says about the game controller: the status line's text, its tooltip, and the pad's
// name as the device gives it, made safe to show and matched against the one the settings file asks for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Pads label the same places differently; the buttons act by place.
enum class PadFamily : std::uint8_t { Xbox, PlayStation, Nintendo };

struct PadLabels {
    std::string_view enable; // the left shoulder
    std::string_view south, west, north, east;
    std::string_view leftTrigger, rightTrigger;
};

const PadLabels& LabelsOf(PadFamily family);

inline constexpr std::size_t kPadNameSize = 64;

// The device's name with control characters made spaces, cut to kPadNameSize bytes on a character
// boundary; "Game controller" when it has none.
std::string CleanPadName(std::string_view name);
// Whether the pad may drive: any when the settings name none, else one whose name holds the wanted text,
// ignoring case.
bool PadNameMatches(std::string_view name, std::string_view wanted);

enum class PadState : std::uint8_t {
    Waiting,  // the enable button not held
    Centring, // held, the stick not yet seen in the dead zone
    Driving,  // held and armed
};

std::string PadStatusText(std::string_view name, PadFamily family, PadState state);
std::string PadTooltipText(PadFamily family);
// No pad, or none with the wanted name.
std::string NoPadTooltipText(std::string_view wanted);
std::string PadFailedTooltipText(std::string_view why);
