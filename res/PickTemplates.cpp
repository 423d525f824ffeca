// SPDX-License-Identifier: MIT
// Templates 130 (the pick dialog) and 131 (the search window).
#include "res/ResourceIds.h"
#include "res/Templates.h"

namespace {

// Describes two small dialogs as constant tables: one takes an IP address in four edit boxes and
// offers three panels and an audio check box, the other shows only a search message. Each table
// feeds a template at the end, which Templates.h declares extern for Resources.cpp. The octet
// boxes share one style so that they behave alike.
constexpr unsigned kOctetStyle = kBorder | kTabStop | kAutoHScroll;

// Soccer's access key is o because Simple already has s. The octet boxes abut: 58 + 23 = 81.
constexpr ControlTemplate kPickControls[] = {
    {pick::kOctet1, ControlKind::Edit, "", 58, 7, 23, 14, kOctetStyle},
    {pick::kOctet2, ControlKind::Edit, "", 81, 7, 23, 14, kOctetStyle},
    {pick::kOctet3, ControlKind::Edit, "", 104, 7, 23, 14, kOctetStyle},
    {pick::kOctet4, ControlKind::Edit, "", 127, 7, 23, 14, kOctetStyle},
    {pick::kSimple, ControlKind::PushButton, "&Simple", 9, 42, 40, 14, kTabStop},
    {pick::kSoccer, ControlKind::PushButton, "S&occer", 57, 42, 40, 14, kTabStop},
    {pick::kComplex, ControlKind::DefPushButton, "&Complex", 105, 42, 40, 14, kTabStop},
    {kNoControlId, ControlKind::Label, "IP Address:", 9, 10, 37, 8, kStartsGroup},
    {kNoControlId, ControlKind::GroupBox, "Pick Control Type", 1, 30, 154, 30},
    {pick::kAudioEnabled, ControlKind::CheckBox, "Audio Enabled (Spy Microphone)", 20, 62, 119, 10, kTabStop},
    {kNoControlId, ControlKind::Label, "Velkaro 2.52 .01 (250 ms polling)", 21, 90, 118, 8, kStartsGroup},
    {kNoControlId, ControlKind::EtchedFrame, "", 15, 86, 127, 15},
};

constexpr ControlTemplate kSearchControls[] = {
    {kNoControlId, ControlKind::Label, "Searching for AIBO...", 29, 20, 84, 8},
};

} // namespace

const DialogTemplate kPickTemplate = {
    IDD_PICK,
    "Enter AIBO's IP Address",
    155,
    105,
    kCaption | kSystemMenu | kModalFrame,
    "MS Sans Serif",
    8,
    kPickControls,
};

// With no caption, system menu or button, this window offers the user nothing to close it with.
const DialogTemplate kSearchTemplate = {
    IDD_SEARCH, "", 145, 48, kThinBorder, "MS Sans Serif", 8, kSearchControls,
};
