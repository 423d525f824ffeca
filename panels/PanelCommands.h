// SPDX-License-Identifier: MIT
// The command texts of the controls every panel has, and the pacing of status queries.
#pragma once

#include <span>

// A button that sends one fixed text.
struct CommandButton {
    int id;
    const char* text;
};

// The button's text in a table of them; null when the table has no such button.
const char* FindCommandText(std::span<const CommandButton> buttons, int id);

// Stop, Stand, Sit and Lie.
std::span<const CommandButton> PostureButtons();

// A walk pad button: a walk in a direction (degrees, positive to the left) or a turn (positive left).
struct WalkPadButton {
    int id;
    bool turn;
    int amount;            // direction of a walk, or the turn value
    const char* plainText; // what the Simple panel sends, which has no walk style
};

std::span<const WalkPadButton> WalkPadButtons();
const WalkPadButton* FindWalkPadButton(int id);

inline constexpr int kWalkValue = 10000;

// "PLAY:ACTION:WALK.STYLE%d:%d:%d" and "PLAY:ACTION:TURN.STYLE%d:%d", sent at once.
void SendWalk(int style, int direction, int value);
void SendTurn(int style, int value);
void SendStyledWalkPad(int style, const WalkPadButton& button);

// Takes the counter's value and counts on; true (and the counter back to 0) on every eleventh call.
bool StatusDue(int& tickCount);
