// SPDX-License-Identifier: MIT
// Template 133: the Complex panel.
#include "res/PanelStyles.h"

namespace {

using namespace panel;
using namespace complex;

// Lays out the Complex panel as constant data: each row gives a control's id, kind, caption, x, y,
// width and height, then an optional style, and kComplexTemplate wraps the rows with the window's
// id, title, size and font. Group boxes and fixed labels share kNoControlId, so an id cannot tell
// them apart. Captions repeat: "Stop" is kStop in the Walk box and kEnd in the Program box, and
// "FL" is kForwardLeft or kWhiteBalanceFluorescent, so go by the id. The names come from both
// panel and complex, and one present in both would be ambiguous here.
constexpr ControlTemplate kControls[] = {
    {kNoControlId, ControlKind::GroupBox, "Camera", 213, 3, 92, 47},
    {kForwardLeft, ControlKind::PushButton, "FL", 13, 124, 29, 11, kPanelButton},
    {kFwd, ControlKind::PushButton, "Fwd", 47, 124, 29, 11, kPanelButton},
    {kForwardRight, ControlKind::PushButton, "FR", 81, 124, 29, 11, kPanelButton},
    {kLeft, ControlKind::PushButton, "Left", 13, 140, 29, 11, kPanelButton},
    {kStop, ControlKind::DefPushButton, "Stop", 47, 140, 29, 11, kPanelButton},
    {kRight, ControlKind::PushButton, "Right", 81, 140, 29, 11, kPanelButton},
    {kBwd, ControlKind::PushButton, "Bwd", 47, 156, 29, 11, kPanelButton},
    {kStand, ControlKind::PushButton, "Stand", 249, 156, 29, 11, kPanelButton},
    {kSit, ControlKind::PushButton, "Sit", 284, 156, 29, 11, kPanelButton},
    {kLie, ControlKind::PushButton, "Lie", 319, 156, 29, 11, kPanelButton},
    {kExit, ControlKind::PushButton, "Exit", 316, 66, 40, 14, kPanelButton},
    {kPhoto, ControlKind::SunkenLabel, "<< photo >>", 5, 1, 126, 89, kPanelPhoto},
    {kNoControlId, ControlKind::GroupBox, "Walk", 5, 95, 113, 78},
    {kStatus, ControlKind::SunkenLabel, "<< status >>", 123, 162, 111, 10},
    {kNoControlId, ControlKind::GroupBox, "Look", 127, 95, 87, 58},
    {kLookUpLeft, ControlKind::PushButton, "UL", 135, 106, 20, 11, kPanelButton},
    {kLookUp, ControlKind::PushButton, "Up", 161, 106, 20, 11, kPanelButton},
    {kLookUpRight, ControlKind::PushButton, "UR", 187, 106, 20, 11, kPanelButton},
    {kLookLeft, ControlKind::PushButton, "L", 135, 121, 20, 11, kPanelButton},
    {kLookCentre, ControlKind::PushButton, "Cent", 161, 121, 20, 11, kPanelButton},
    {kLookRight, ControlKind::PushButton, "R", 187, 121, 20, 11, kPanelButton},
    {kLookDownLeft, ControlKind::PushButton, "DL", 135, 137, 20, 11, kPanelButton},
    {kLookDown, ControlKind::PushButton, "Dwn", 161, 137, 20, 11, kPanelButton},
    {kLookDownRight, ControlKind::PushButton, "DR", 187, 137, 20, 11, kPanelButton},
    {kBackLeft, ControlKind::PushButton, "BL", 13, 156, 29, 11, kPanelButton},
    {kBackRight, ControlKind::PushButton, "BR", 81, 156, 29, 11, kPanelButton},
    {kRun, ControlKind::PushButton, "Run", 317, 13, 29, 11, kPanelButton},
    {kEnd, ControlKind::PushButton, "Stop", 317, 27, 29, 11, kPanelButton},
    {kNoControlId, ControlKind::GroupBox, "Program", 308, 3, 48, 40},
    {kStyleList, ControlKind::DropDownList, "", 11, 106, 101, 116, kPanelList},
    {kDistance, ControlKind::SunkenLabel, "<distance>", 209, 81, 41, 10},
    {kNoControlId, ControlKind::Label, "Distance:", 175, 81, 31, 8},
    {kPink, ControlKind::SunkenLabel, "Pink?", 145, 82, 22, 10},
    {kColorView, ControlKind::SunkenLabel, "<< color  >>", 133, 3, 63, 46},
    {kNoControlId, ControlKind::GroupBox, "Perform", 243, 95, 113, 78},
    {kPerformList, ControlKind::DropDownList, "", 249, 106, 103, 116, kPanelList},
    {kRepeat, ControlKind::PushButton, "Repeat", 254, 126, 29, 11, kPanelDisabledButton},
    {kNoControlId, ControlKind::Label, "WhiteBal:", 215, 13, 32, 8},
    {kNoControlId, ControlKind::Label, "Gain:", 229, 25, 18, 8},
    {kNoControlId, ControlKind::Label, "Shutter:", 221, 37, 26, 8},
    {kWhiteBalanceIn, ControlKind::PushButton, "In", 256, 12, 13, 11, kPanelButton},
    {kWhiteBalanceOut, ControlKind::PushButton, "Out", 270, 12, 13, 11, kPanelButton},
    {kWhiteBalanceFluorescent, ControlKind::PushButton, "FL", 283, 12, 13, 11, kPanelButton},
    {kGainLow, ControlKind::PushButton, "L", 256, 24, 13, 11, kPanelButton},
    {kGainMid, ControlKind::PushButton, "M", 270, 24, 13, 11, kPanelButton},
    {kGainHigh, ControlKind::PushButton, "H", 283, 24, 13, 11, kPanelButton},
    {kShutterSlow, ControlKind::PushButton, "S", 283, 36, 13, 11, kPanelButton},
    {kShutterMid, ControlKind::PushButton, "M", 270, 36, 13, 11, kPanelButton},
    {kShutterFast, ControlKind::PushButton, "F", 256, 36, 13, 11, kPanelButton},
    {kLevelGraph, ControlKind::SunkenLabel, "<< colorlvl \n    graph >>", 143, 50, 51, 25},
    {kWait, ControlKind::SunkenLabel, "Wait?", 293, 127, 22, 10},
    {kMicrophoneOmni, ControlKind::PushButton, "omni", 281, 55, 19, 11, kPanelButton},
    {kMicrophoneUni, ControlKind::PushButton, "uni", 259, 55, 19, 11, kPanelButton},
    {kNoControlId, ControlKind::Label, "Microphone:", 215, 56, 40, 8},
};

} // namespace

// Templates.h, which comes in through PanelStyles.h, declares this extern, and that is what gives
// a const object external linkage; without it Resources.cpp could not link to it. kControls stays
// private to this source, which lets the other panels use the same name. A control that is moved
// or added has to fit 363 by 178: the Perform box ends at 243 + 113 = 356 and 95 + 78 = 173,
// leaving 7 and 5 units. The two drop-down lists are the exception, as their height counts the
// opened list: 106 + 116 = 222 runs past the bottom edge.
const DialogTemplate kComplexTemplate = {
    IDD_COMPLEX, "Velkaro Control - Complex UI", 363, 178, kPanelFrame, "MS Sans Serif", 8, kControls,
};
