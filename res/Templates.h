// SPDX-License-Identifier: MIT
// The program's dialog templates and icon, as data.
#pragma once

#include "platform/Resources.h"

extern const DialogTemplate kPickTemplate;
extern const DialogTemplate kSearchTemplate;
extern const DialogTemplate kSimpleTemplate;
extern const DialogTemplate kSoccerTemplate;
extern const DialogTemplate kComplexTemplate;
extern const IconResource kMainIcon;

// Everything the program hands to the window layer at start-up.
const ResourceSet& VelkaroResources();
