// SPDX-License-Identifier: MIT
// The view window's own keys, as virtual-key codes; the drive keys are keyboard driving's
// (drive/DriveKeys.h).
#pragma once

// The digit keys set the zoom: 0 fits the picture to the window, 1 to 4 show it at that multiple.
inline constexpr int kZoomDigitZero = '0';
inline constexpr int kSmoothKey = 'F';
inline constexpr int kOverlayKey = 'M';
inline constexpr int kLogKey = 'L';
inline constexpr int kRemoteKey = 'P';   // the phone remote on or off
inline constexpr int kSnapshotKey = 'S'; // with Ctrl
inline constexpr int kRecordKey = 'R';   // with Ctrl
