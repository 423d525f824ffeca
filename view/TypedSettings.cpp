// SPDX-License-Identifier: MIT
#include "view/TypedSettings.h"

#include "platform/WinApp.h"
#include "view/TypedCommands.h"

#include <string>

namespace {

constexpr const char* kSection = "TypedCommands";
// Written by older versions with a space, which the settings file keeps as "Typed%20commands".
constexpr const char* kOldSection = "Typed commands";
// No typed text holds a line break, so no stored entry reads as this.
constexpr const char* kMissing = "\n";

std::vector<std::string> Read(const CWinApp& app, const char* section) {
    std::vector<std::string> texts;
    for (std::size_t entry = 1; entry <= kTypedCommandsKept; ++entry) {
        std::string text = app.GetProfileString(section, std::to_string(entry).c_str(), "");
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace

std::vector<std::string> LoadTypedCommands(CWinApp& app) {
    std::vector<std::string> texts = Read(app, kSection);
    // Older versions wrote every entry, empty or not, so the first one tells whether their section is there.
    if (app.GetProfileString(kOldSection, "1", kMissing) == kMissing)
        return texts;
    if (texts.empty()) {
        texts = Read(app, kOldSection);
        SaveTypedCommands(app, texts);
    }
    app.WriteProfileString(kOldSection, nullptr, nullptr);
    return texts;
}

void SaveTypedCommands(CWinApp& app, const std::vector<std::string>& texts) {
    for (std::size_t entry = 1; entry <= kTypedCommandsKept; ++entry)
        app.WriteProfileString(kSection, std::to_string(entry).c_str(),
                               entry <= texts.size() ? texts[entry - 1].c_str() : nullptr);
}
