// SPDX-License-Identifier: MIT
// Process-wide panel state: one panel runs per process.
#pragma once

#include "drive/DriveMotions.h"

extern int g_soccerWalkStyle;
extern int g_complexWalkStyle;
