// SPDX-License-Identifier: MIT
// How the two links and the sound output stand now, read at the end of each panel tick.
#pragma once

#include "view/LinkReadout.h"

LinkReadout CurrentReadout();
