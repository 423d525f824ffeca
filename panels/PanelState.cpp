// SPDX-License-Identifier: MIT
#include "panels/PanelState.h"

int g_simpleTickCount = 0;
int g_soccerTickCount = 0;
int g_soccerWalkStyle = kStartWalkStyle;
int g_complexWalkStyle = kStartWalkStyle;
