// SPDX-License-Identifier: MIT
#include "panels/ActionsFile.h"

#include "link/LinkSocket.h"
#include "link/RobotCommand.h"
#include "panels/ActionsParser.h"
#include "platform/FixedText.h"
#include "platform/MessageBox.h"
#include "platform/WinApp.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

// Room for "ACTIONS-32768.TXT" and its NUL.
constexpr int kActionsFileNameSize = 32;
constexpr std::size_t kReadChunkSize = 4096;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
        AfxMessageBox(kBadActionLineMessage);
        AfxMessageBox(std::string(line).c_str());
    }

  private:
    CComboBox m_list;
};

void SendPiece(std::string_view piece) {
    std::array<char, kActionPieceBufferSize> buffer;
    if (piece.size() < buffer.size()) {
        std::memcpy(buffer.data(), piece.data(), piece.size());
        buffer[piece.size()] = '\0';
        SendCommand(buffer.data());
        return;
    }
    // A 255-character line leaves room for a 253-character piece: the file's text is what the user meant,
    // so it goes whole from a copy of its own instead of being cut or overrunning the buffer.
    SendCommand(std::string(piece).c_str());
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
    if (std::unique_ptr<std::FILE, FileCloser> file{std::fopen(path.c_str(), "rbe")}) {
        PerformListFiller filler(performList);
        ActionsParser parser(filler);
        std::array<char, kReadChunkSize> chunk;
        std::size_t count = 0;
        while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
            parser.Feed(std::span<const char>(chunk.data(), count));
        parser.Finish();
    }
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

void SendCommandSequence(const char* text) {
    if (text == nullptr)
        return;
    const char* rest = text;
    while (const char* separator = std::strchr(rest, kActionPieceSeparator)) {
        SendPiece(std::string_view(rest, static_cast<std::size_t>(separator - rest)));
        rest = separator + 1;
    }
    SendCommand(rest);
}
