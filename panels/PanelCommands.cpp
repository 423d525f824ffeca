// SPDX-License-Identifier: MIT
#include "panels/PanelCommands.h"

#include "link/RobotCommand.h"
#include "platform/FixedText.h"
#include "res/ResourceIds.h"

#include <array>

namespace {

constexpr CommandButton kPostureButtons[] = {
    {panel::kStop, kStopWalkText},
    {panel::kStand, "PLAY:ACTION:STAND"},
    {panel::kSit, "PLAY:ACTION:SIT"},
    {panel::kLie, "PLAY:ACTION:LIE"},
};

constexpr WalkPadButton kWalkPad[] = {
    {panel::kFwd, false, 0, "PLAY:ACTION:WALK:0:10000"},
    {panel::kBwd, false, -180, "PLAY:ACTION:WALK:-180:10000"},
    {panel::kForwardLeft, false, 45, "PLAY:ACTION:WALK:45:10000"},
    {panel::kForwardRight, false, -45, "PLAY:ACTION:WALK:-45:10000"},
    {panel::kBackLeft, false, 135, "PLAY:ACTION:WALK:135:10000"},
    {panel::kBackRight, false, -135, "PLAY:ACTION:WALK:-135:10000"},
    {panel::kLeft, true, kWalkValue, "PLAY:ACTION:TURN:10000"},
    {panel::kRight, true, -kWalkValue, "PLAY:ACTION:TURN:-10000"},
};

// Statuses are asked for on the eleventh tick, then every eleventh: 2.75 s at 250 ms a tick.
constexpr int kTicksBetweenStatus = 10;

} // namespace

const char* FindCommandText(std::span<const CommandButton> buttons, int id) {
    for (const CommandButton& button : buttons)
        if (button.id == id)
            return button.text;
    return nullptr;
}

std::span<const CommandButton> PostureButtons() {
    return kPostureButtons;
}

std::span<const WalkPadButton> WalkPadButtons() {
    return kWalkPad;
}

const WalkPadButton* FindWalkPadButton(int id) {
    for (const WalkPadButton& button : kWalkPad)
        if (button.id == id)
            return &button;
    return nullptr;
}

void SendWalk(int style, int direction, int value) {
    std::array<char, kCommandTextSize> text;
    SendCommand(FormatText(text, "PLAY:ACTION:WALK.STYLE%d:%d:%d", style, direction, value));
}

void SendTurn(int style, int value) {
    std::array<char, kCommandTextSize> text;
    SendCommand(FormatText(text, "PLAY:ACTION:TURN.STYLE%d:%d", style, value));
}

void SendStyledWalkPad(int style, const WalkPadButton& button) {
    if (button.turn)
        SendTurn(style, button.amount);
    else
        SendWalk(style, button.amount, kWalkValue);
}

bool StatusDue(int& tickCount) {
    if (tickCount++ < kTicksBetweenStatus)
        return false;
    tickCount = 0;
    return true;
}
