// SPDX-License-Identifier: MIT
#include "panels/ActionsFile.h"

#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "panels/ActionsParser.h"
#include "platform/FixedText.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/WinApp.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Room for "ACTIONS-32768.TXT" and its NUL.
constexpr int kActionsFileNameSize = 32;
constexpr int kSkippedMessageSize = 64;
constexpr std::string_view kActionsSource = "actions";

class PerformListFiller final : public ActionsSink {
  public:
    explicit PerformListFiller(CComboBox list) : m_list(list) {}

    void OnAction(std::string_view name, std::string_view text) override {
        // An action whose copy cannot be had is left out rather than listed without a text.
        char* copy = new (std::nothrow) char[text.size() + 1];
        if (copy == nullptr)
            return;
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        const int index = m_list.AddString(std::string(name).c_str());
        if (index < 0 || m_list.SetItemData(index, reinterpret_cast<std::uintptr_t>(copy)) == CB_ERR)
            delete[] copy;
    }

    void OnBadLine(std::string_view line) override {
        // A file of garbage must not hold the panel behind thousands of boxes.
        if (++m_badLines > kMostBadActionLinesShown)
            return;
        AfxMessageBox(kBadActionLineMessage);
        AfxMessageBox(std::string(line).c_str());
    }

    void ReportSkippedBadLines() const {
        const int skipped = m_badLines - kMostBadActionLinesShown;
        std::array<char, kSkippedMessageSize> text;
        if (skipped == 1)
            AfxMessageBox(kOneMoreBadActionLineMessage);
        else if (skipped > 1)
            AfxMessageBox(FormatText(text, kMoreBadActionLinesFormat, skipped));
    }

  private:
    CComboBox m_list;
    int m_badLines = 0;
};

// How the file is opened and read: on the user-interface thread, so only a regular file, and only its start.
void ReadActionsFile(const char* name, PerformListFiller& filler) {
    const std::optional<sys::FileStart> file = sys::ReadRegularFileStart(name, kMostActionsFileBytes);
    if (!file)
        return;
    ActionsParser parser(filler);
    parser.Feed(file->bytes);
    // A line cut at the limit belongs to the part left unread.
    if (!file->truncated)
        parser.Finish();
    filler.ReportSkippedBadLines();
    if (file->truncated)
        AfxMessageBox(kActionsFileCutMessage);
}


// The named file; else the model's file in the current directory, as the program always looked for it; else
// the one kept in the settings folder. With neither there, the current directory's name, which then fails
// to open as before.
std::string ChooseActionsFile(const std::string& namedFile, const char* fileName) {
    if (!namedFile.empty())
        return namedFile;
    std::error_code error;
    if (std::filesystem::is_regular_file(fileName, error))
        return fileName;
    const CWinApp* app = AfxGetApp();
    if (app == nullptr || app->m_registryKey.empty())
        return fileName;
    const std::filesystem::path kept = std::filesystem::path(app->GetProfileFolder()) / fileName;
    return std::filesystem::is_regular_file(kept, error) ? kept.string() : fileName;
}

} // namespace

void LoadActionsFile(CComboBox performList, const std::string& namedFile) {
    std::array<char, kActionsFileNameSize> name;
    FormatText(name, kActionsFileFormat, g_commandLink.QueryVariable(kModelVariable));
    const std::string path = ChooseActionsFile(namedFile, name.data());
    PerformListFiller filler(performList);
    ReadActionsFile(path.c_str(), filler);
    performList.SetCurSel(-1);
}

void FreeActionTexts(CComboBox performList) {
    const int count = performList.GetCount();
    for (int index = 0; index < count; ++index) {
        delete[] ActionTextAt(performList, index);
        performList.SetItemData(index, 0);
    }
}

const char* ActionTextAt(CComboBox performList, int index) {
    if (index < 0 || index >= performList.GetCount())
        return nullptr;
    return reinterpret_cast<const char*>(performList.GetItemData(index));
}

void SendCommandSequence(const char* text, std::string_view name) {
    if (text == nullptr)
        return;
    std::string label(kActionsSource);
    if (!name.empty())
        (label += ": ") += name;
    const DriveSource source = DriveSource::Desktop(label);
    std::string_view rest(text);
    for (std::size_t separator; (separator = rest.find(kActionPieceSeparator)) != std::string_view::npos;) {
        g_drive.SendText(source, rest.substr(0, separator));
        rest.remove_prefix(separator + 1);
    }
    g_drive.SendText(source, rest);
}
