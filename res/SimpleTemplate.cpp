// SPDX-License-Identifier: MIT
// Template 102: the Simple panel.
#include "res/PanelStyles.h"

namespace {

using namespace panel;

// Lays out the Simple panel as constant data, which kSimpleTemplate joins to the window's title
// and size. The rows use each id in panel except the timer's and add one group box without an id,
// so this is the bare set that the other panels extend. The walk pad is a grid, with columns 34
// apart from 13 and rows 16 apart from 124, at the same place as in the Complex panel.
constexpr ControlTemplate kControls[] = {
    {kForwardLeft, ControlKind::PushButton, "FL", 13, 124, 29, 11, kPanelButton},
    {kFwd, ControlKind::PushButton, "Fwd", 47, 124, 29, 11, kPanelButton},
    {kForwardRight, ControlKind::PushButton, "FR", 81, 124, 29, 11, kPanelButton},
    {kLeft, ControlKind::PushButton, "Left", 13, 140, 29, 11, kPanelButton},
    {kStop, ControlKind::DefPushButton, "Stop", 47, 140, 29, 11, kPanelButton},
    {kRight, ControlKind::PushButton, "Right", 81, 140, 29, 11, kPanelButton},
    {kBwd, ControlKind::PushButton, "Bwd", 47, 156, 29, 11, kPanelButton},
    {kStand, ControlKind::PushButton, "Stand", 131, 121, 29, 11, kPanelButton},
    {kSit, ControlKind::PushButton, "Sit", 131, 137, 29, 11, kPanelButton},
    {kLie, ControlKind::PushButton, "Lie", 131, 153, 29, 11, kPanelButton},
    {kExit, ControlKind::PushButton, "Exit", 120, 96, 40, 14, kPanelButton},
    {kPhoto, ControlKind::SunkenLabel, "<< photo >>", 5, 1, 126, 89, kPanelPhoto},
    {kNoControlId, ControlKind::GroupBox, "Walk", 5, 111, 113, 59},
    {kStatus, ControlKind::SunkenLabel, "<< status >>", 35, 97, 56, 10},
    {kBackLeft, ControlKind::PushButton, "BL", 13, 156, 29, 11, kPanelButton},
    {kBackRight, ControlKind::PushButton, "BR", 81, 156, 29, 11, kPanelButton},
};

} // namespace

// The right-hand column sets the width: Exit ends at 120 + 40 = 160, 7 short of 167.
const DialogTemplate kSimpleTemplate = {
    IDD_SIMPLE, "Velkaro Control - Simple UI", 167, 178, kPanelFrame, "MS Sans Serif", 8, kControls,
};
