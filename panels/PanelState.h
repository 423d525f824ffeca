// SPDX-License-Identifier: MIT
// Process-wide panel state: one panel runs per process.
#pragma once

inline constexpr int kStartWalkStyle = 2;

extern int g_soccerWalkStyle;
extern int g_complexWalkStyle;
