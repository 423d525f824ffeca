// SPDX-License-Identifier: MIT
#include "panels/PanelCommands.h"

#include "res/ResourceIds.h"

#include <string>

namespace {

constexpr MotionButton<Posture> kPostureButtons[] = {
    {panel::kStand, Posture::Stand},
    {panel::kSit, Posture::Sit},
    {panel::kLie, Posture::Lie},
};

// CPanelDlg builds both its message map and its key tips from this table, so an entry added here
// gets a click handler and a tip together.
constexpr MotionButton<WalkMotion> kWalkPad[] = {
    {panel::kFwd, WalkMotion::Fwd},
    {panel::kBwd, WalkMotion::Bwd},
    {panel::kForwardLeft, WalkMotion::ForwardLeft},
    {panel::kForwardRight, WalkMotion::ForwardRight},
    {panel::kBackLeft, WalkMotion::BackLeft},
    {panel::kBackRight, WalkMotion::BackRight},
    {panel::kLeft, WalkMotion::TurnLeft},
    {panel::kRight, WalkMotion::TurnRight},
};

} // namespace

// The first entry with the id wins, so an id should stand in a table once.
const char* FindCommandText(std::span<const CommandButton> buttons, int id) {
    for (const CommandButton& button : buttons)
        if (button.id == id)
            return button.text;
    return nullptr;
}

// The span refers to a constant table that lives as long as the process, so callers may keep it.
std::span<const MotionButton<Posture>> PostureButtons() {
    return kPostureButtons;
}

std::span<const MotionButton<WalkMotion>> WalkPadButtons() {
    return kWalkPad;
}
