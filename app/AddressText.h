// SPDX-License-Identifier: MIT
// The robot address's text form, as stored in the settings: "%d.%d.%d.%d".
#pragma once

#include "link/RobotAddress.h"

#include <string>
#include <string_view>

// True, with the four octets filled, when text starts with four numbers in the form "%d.%d.%d.%d" (each
// may have blanks and a sign before it; the rest of the text is ignored); false, address untouched, else.
// Each octet is the low 8 bits of its number: 300 gives 44, -1 gives 255.
bool ParseAddress(const char* text, RobotAddress& address);

std::string FormatAddress(const RobotAddress& address);

// The command line's stricter form: exactly four decimal numbers 0 to 255 of one to three digits, joined by
// dots, nothing before or after. False, address untouched, for anything else.
bool ParseDottedQuad(std::string_view text, RobotAddress& address);
