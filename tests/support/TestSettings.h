// SPDX-License-Identifier: MIT
// Where window tests keep the program's settings: a folder of the test run's own.
#pragma once

#include <string>

// The settings file the program writes under the test's settings folder.
std::string TestSettingsFile();
// The file's text, empty when it does not exist.
std::string ReadTestSettings();
void WriteTestSettings(const std::string& text);
void RemoveTestSettings();
