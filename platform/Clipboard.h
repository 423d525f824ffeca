// SPDX-License-Identifier: MIT
// The desktop's clipboard, for text.
#pragma once

#include <string>

void SetClipboardText(const std::string& text);
std::string GetClipboardText();
