// SPDX-License-Identifier: MIT
// An entry of the command log as a line of the view's log pane: its local time to the millisecond, the text
// (control bytes shown as \xNN), and for a query the answer or why there was none. No Qt.
#pragma once

#include "link/CommandLog.h"

#include <span>

// Room for the longest line: every byte of a text and an answer shown as \xNN.
inline constexpr int kLogLineSize = 32 + 4 * (kLoggedTextSize + kLoggedAnswerSize + kLoggedSourceSize);

// Writes the line into out, cut when out is shorter; returns out.data().
const char* FormatLogLine(const LoggedCommand& entry, std::span<char> out);
