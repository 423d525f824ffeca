// SPDX-License-Identifier: MIT
#include "panels/ActionsFile.h"

#include "drive/DriveControl.h"
#include "panels/ActionsParser.h"
#include "panels/PanelRobot.h"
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

// The file's lines as the parser found them, kept for the list and the boxes on the UI thread.
class ContentsCollector final : public ActionsSink {
  public:
    explicit ContentsCollector(ActionsFileContents& contents) : m_contents(contents) {}

    void OnAction(std::string_view name, std::string_view text) override {
        m_contents.lines.push_back({false, std::string(name), std::string(text)});
    }

    void OnBadLine(std::string_view line) override {
        // Only the lines that get boxes are kept: a file of garbage is counted, not copied.
        if (++m_contents.badLines <= kMostBadActionLinesShown)
            m_contents.lines.push_back({true, std::string(line), {}});
    }

  private:
    ActionsFileContents& m_contents;
};

// An action whose copy cannot be had is left out rather than listed without a text.
void AddAction(CComboBox list, const std::string& name, const std::string& text) {
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy == nullptr)
        return;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    const int index = list.AddString(name.c_str());
    if (index < 0 || list.SetItemData(index, reinterpret_cast<std::uintptr_t>(copy)) == CB_ERR)
        delete[] copy;
}

void ReportSkippedBadLines(int badLines) {
    const int skipped = badLines - kMostBadActionLinesShown;
    std::array<char, kSkippedMessageSize> text;
    if (skipped == 1)
        AfxMessageBox(kOneMoreBadActionLineMessage);
    else if (skipped > 1)
        AfxMessageBox(FormatText(text, kMoreBadActionLinesFormat, skipped));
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

ActionsFileContents ReadActionsFile(int model, const std::string& namedFile) {
    std::array<char, kActionsFileNameSize> name;
    FormatText(name, kActionsFileFormat, model);
    const std::string path = ChooseActionsFile(namedFile, name.data());
    ActionsFileContents contents;
    // Only a regular file, and only its start: a named pipe or a device counts as missing.
    const std::optional<sys::FileStart> file = sys::ReadRegularFileStart(path.c_str(), kMostActionsFileBytes);
    if (!file)
        return contents;
    ContentsCollector collector(contents);
    ActionsParser parser(collector);
    parser.Feed(file->bytes);
    // A line cut at the limit belongs to the part left unread.
    if (!file->truncated)
        parser.Finish();
    contents.truncated = file->truncated;
    return contents;
}

void FillPerformList(CComboBox performList, const ActionsFileContents& contents) {
    for (const ActionsFileContents::Line& line : contents.lines) {
        if (!line.bad) {
            AddAction(performList, line.name, line.text);
            continue;
        }
        AfxMessageBox(kBadActionLineMessage);
        AfxMessageBox(line.name.c_str());
    }
    ReportSkippedBadLines(contents.badLines);
    if (contents.truncated)
        AfxMessageBox(kActionsFileCutMessage);
    performList.SetCurSel(-1);
}

void LoadActionsFile(CComboBox performList, const std::string& namedFile) {
    FillPerformList(performList, ReadActionsFile(g_commandLink.QueryVariable(kModelVariable), namedFile));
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
