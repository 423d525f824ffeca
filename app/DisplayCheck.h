// SPDX-License-Identifier: MIT
// Whether a window can be opened at all, told before the toolkit starts, so that a start without a display
// ends with one plain line instead of the toolkit's platform-plugin message and an abort.
#pragma once

inline constexpr const char* kNoDisplayMessage =
    "Cannot open a window: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set).";

// The values of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM, null when unset. QT_QPA_PLATFORM chooses the
// toolkit's platform, a list of fallbacks separated by ';', each with optional ":arguments". Only xcb and
// wayland need a display server: a user who names any other (offscreen, eglfs, linuxfb, vnc...) has chosen
// one that may run without, and the toolkit reports for itself if it cannot start.
bool CanOpenWindows(const char* display, const char* waylandDisplay, const char* qpaPlatform);
