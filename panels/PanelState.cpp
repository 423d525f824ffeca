// SPDX-License-Identifier: MIT
#include "panels/PanelState.h"

// Holds the walk styles of two panels, both beginning at kStartWalkStyle.
int g_soccerWalkStyle = kStartWalkStyle;
int g_complexWalkStyle = kStartWalkStyle;
