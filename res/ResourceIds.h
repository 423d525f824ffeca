// SPDX-License-Identifier: MIT
// Template, icon and control identifiers. Panels share the ids of their common controls; elsewhere the same
// number can name different controls in different templates, hence one namespace per template.
#pragma once

// Gives the numbers that tie the rows of a dialog template to the code that handles its controls.
// A panel's template draws on panel plus, for Soccer and Complex, a namespace of its own, so the
// ids there must stay clear of those in panel: kStatus is 1015, and both skip from 1014 to 1016.
// Across templates a number may repeat, as 1016 is pick::kOctet3, soccer::kHead and
// complex::kLookUpLeft. An id therefore means something only together with its template.
inline constexpr int IDR_MAINFRAME = 100;
inline constexpr int IDD_SIMPLE = 102;
inline constexpr int IDD_PICK = 130;
inline constexpr int IDD_SEARCH = 131;
inline constexpr int IDD_SOCCER = 132;
inline constexpr int IDD_COMPLEX = 133;

namespace pick {
inline constexpr int kOctet1 = 1014;
inline constexpr int kOctet2 = 1015;
inline constexpr int kOctet3 = 1016;
inline constexpr int kOctet4 = 1017;
inline constexpr int kSimple = 1030;
inline constexpr int kSoccer = 1031;
inline constexpr int kComplex = 1032;
inline constexpr int kAudioEnabled = 1037;
} // namespace pick

// Controls that every panel has.
namespace panel {
// A new common id has to be unused in soccer and in complex as well: 1019, say, is free in soccer
// but is already complex::kLookLeft.
inline constexpr int kFwd = 1000;
inline constexpr int kStop = 1001;
inline constexpr int kBwd = 1002;
inline constexpr int kRight = 1003;
inline constexpr int kLeft = 1004;
inline constexpr int kExit = 1005;
inline constexpr int kSit = 1006;
inline constexpr int kLie = 1007;
inline constexpr int kStand = 1008;
inline constexpr int kForwardLeft = 1009;
inline constexpr int kForwardRight = 1010;
inline constexpr int kPhoto = 1011;
inline constexpr int kStatus = 1015;
inline constexpr int kBackLeft = 1025;
inline constexpr int kBackRight = 1026;
// Identifies a timer, not a control, so it does not compete with the numbers above.
inline constexpr int kTimerId = 1;
} // namespace panel

namespace soccer {
inline constexpr int kHeadRight = 1012;
inline constexpr int kHeadLeft = 1013;
// complex has a kColorView too, so a source that opens both namespaces cannot use the name
// unqualified.
inline constexpr int kColorView = 1014;
inline constexpr int kHead = 1016;
inline constexpr int kPawRight = 1017;
inline constexpr int kPawLeft = 1018;
// The four speed radios have consecutive ids, in the order in which the Soccer table lists them.
inline constexpr int kHyper = 1032;
inline constexpr int kFast = 1033;
inline constexpr int kNormal = 1034;
inline constexpr int kBandy = 1035;
inline constexpr int kCrossHair = 1036;
} // namespace soccer

namespace complex {
inline constexpr int kColorView = 1014;
inline constexpr int kLookUpLeft = 1016;
inline constexpr int kLookUp = 1017;
inline constexpr int kLookUpRight = 1018;
inline constexpr int kLookLeft = 1019;
inline constexpr int kLookCentre = 1020;
inline constexpr int kLookRight = 1021;
inline constexpr int kLookDownLeft = 1022;
inline constexpr int kLookDown = 1023;
inline constexpr int kLookDownRight = 1024;
inline constexpr int kRun = 1027;
inline constexpr int kEnd = 1028;
inline constexpr int kStyleList = 1029;
inline constexpr int kDistance = 1030;
inline constexpr int kPink = 1031;
inline constexpr int kPerformList = 1032;
inline constexpr int kRepeat = 1033;
inline constexpr int kLevelGraph = 1034;
inline constexpr int kWait = 1035;
inline constexpr int kWhiteBalanceIn = 1036;
inline constexpr int kWhiteBalanceOut = 1037;
inline constexpr int kWhiteBalanceFluorescent = 1038;
inline constexpr int kGainLow = 1039;
inline constexpr int kGainMid = 1040;
inline constexpr int kGainHigh = 1041;
inline constexpr int kShutterSlow = 1042;
inline constexpr int kShutterMid = 1043;
inline constexpr int kShutterFast = 1044;
inline constexpr int kMicrophoneOmni = 1045;
inline constexpr int kMicrophoneUni = 1046;
} // namespace complex
