// SPDX-License-Identifier: MIT
// Template 132: the Soccer panel.
#include "res/PanelStyles.h"

namespace {

using namespace panel;
using namespace soccer;

// Lays out the Soccer panel as constant data, adding speed, kick and cross-hair controls to those
// that the panels share; kSoccerTemplate joins the rows to the window's title and size. The walk
// pad is the other panels' grid moved by 1 across and 4 down, so FL sits at 14, 128 rather than
// 13, 124. Among the speed radios only kHyper carries kStartsGroup, which makes the four one
// group: they have to stay together with kHyper first.
constexpr ControlTemplate kControls[] = {
    {kForwardLeft, ControlKind::PushButton, "FL", 14, 128, 29, 11, kPanelButton},
    {kFwd, ControlKind::PushButton, "Fwd", 48, 128, 29, 11, kPanelButton},
    {kForwardRight, ControlKind::PushButton, "FR", 82, 128, 29, 11, kPanelButton},
    {kLeft, ControlKind::PushButton, "Left", 14, 144, 29, 11, kPanelButton},
    {kStop, ControlKind::DefPushButton, "Stop", 48, 144, 29, 11, kPanelButton},
    {kRight, ControlKind::PushButton, "Right", 82, 144, 29, 11, kPanelButton},
    {kBwd, ControlKind::PushButton, "Bwd", 48, 160, 29, 11, kPanelButton},
    {kStand, ControlKind::PushButton, "Stand", 218, 73, 29, 11, kPanelButton},
    {kSit, ControlKind::PushButton, "Sit", 218, 89, 29, 11, kPanelButton},
    {kLie, ControlKind::PushButton, "Lie", 218, 105, 29, 11, kPanelButton},
    {kExit, ControlKind::PushButton, "Exit", 218, 22, 40, 14, kPanelButton},
    {kNoControlId, ControlKind::GroupBox, "Walk", 6, 116, 113, 61},
    {kStatus, ControlKind::SunkenLabel, "<< status >>", 9, 99, 181, 10},
    {kBackLeft, ControlKind::PushButton, "BL", 14, 160, 29, 11, kPanelButton},
    {kBackRight, ControlKind::PushButton, "BR", 82, 160, 29, 11, kPanelButton},
    {kColorView, ControlKind::SunkenLabel, "<< color >>", 136, 3, 65, 46},
    {kNoControlId, ControlKind::GroupBox, "Speed", 126, 116, 51, 61},
    {kHyper, ControlKind::PushLikeRadio, "Hyper", 133, 126, 38, 10, kStartsGroup},
    {kFast, ControlKind::PushLikeRadio, "Fast", 133, 138, 38, 10},
    {kNormal, ControlKind::PushLikeRadio, "Normal", 133, 150, 38, 10},
    {kBandy, ControlKind::PushLikeRadio, "Bandy", 133, 162, 38, 10},
    {kNoControlId, ControlKind::GroupBox, "Kick", 185, 116, 74, 61},
    {kHeadRight, ControlKind::PushButton, "HeadR", 224, 128, 29, 11, kPanelButton},
    {kHeadLeft, ControlKind::PushButton, "HeadL", 190, 128, 29, 11, kPanelButton},
    {kHead, ControlKind::PushButton, "Head", 206, 144, 29, 11, kPanelButton},
    {kPawRight, ControlKind::PushButton, "PawR", 224, 160, 29, 11, kPanelButton},
    {kPawLeft, ControlKind::PushButton, "PawL", 190, 160, 29, 11, kPanelButton},
    {kPhoto, ControlKind::SunkenLabel, "<< photo >>", 5, 1, 126, 89, kPanelPhoto},
    {kCrossHair, ControlKind::CheckBox, "CrossHair", 139, 54, 46, 10, kPanelCheckBox},
};

} // namespace

// The size leaves a margin beyond the Kick box, which ends at 185 + 74 = 259 of 267 and 116 + 61 =
// 177 of 183. The extern declaration reached through PanelStyles.h gives this const object the
// linkage that Resources.cpp needs.
const DialogTemplate kSoccerTemplate = {
    IDD_SOCCER, "Velkaro Control - Soccer Version", 267, 183, kPanelFrame, "MS Sans Serif", 8, kControls,
};
