// SPDX-License-Identifier: MIT
// The typed commands kept in the settings file: section [TypedCommands], entries 1 to N oldest first, only
// those that exist. The section that older versions wrote, [Typed%20commands], is carried over once.
#pragma once

#include <string>
#include <vector>

class CWinApp;

std::vector<std::string> LoadTypedCommands(CWinApp& app);
void SaveTypedCommands(CWinApp& app, const std::vector<std::string>& texts);
