// SPDX-License-Identifier: MIT
// What the three panel templates share: their frame and the styles of their control kinds.
#pragma once

#include "res/ResourceIds.h"
#include "res/Templates.h"

// A caption and a modal frame, but no system menu, so no close box.
inline constexpr unsigned kPanelFrame = kCaption | kModalFrame;
// Panel buttons are not tab stops.
inline constexpr unsigned kPanelButton = 0;
inline constexpr unsigned kPanelCheckBox = kTabStop;
inline constexpr unsigned kPanelList = kTabStop | kVScroll;
inline constexpr unsigned kPanelDisabledButton = kTabStop | kDisabled;
// The camera picture tells its panel of a double-click, which opens the view window.
inline constexpr unsigned kPanelPhoto = kNotify;
