// SPDX-License-Identifier: MIT
// Include lines point only down the chain of folders:
//   platform <- link, res <- vision, audio, drive <- record, pad, remote <- session <- view <- team <- panels
//   <- app.
// The stand-in robot stands alone but for the wire-format header, nothing includes the tests, benchmarks or
// fuzz targets (but for the loopback helper they share), only the platform layer (and the recorder, for
// FFmpeg) sees Qt, ALSA, FFmpeg or libqrencode, and only the pad sees SDL. Reads the source tree; folders the
// chain names and the tree does not yet have are allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A folder may include its own files and those of folders of a lower rank. Dialog templates (res) are data
// over platform types, used by the panels and the application.
struct Layer {
    std::string_view folder;
    // Only compared, never used as an index. Folders of the same rank may not include each other.
    int rank;
    bool systemLibraries; // may include Qt, ALSA or FFmpeg
    bool ffmpeg;          // may include FFmpeg only
};

// The order of the rows does not matter, since folders are looked up by name. A new folder needs a
// row here, or the tests below refuse its project includes and report it as unchecked.
constexpr Layer kLayers[] = {
    {"platform", 0, true, false}, {"link", 1, false, false},  {"res", 1, false, false},
    {"vision", 2, false, false},  {"audio", 2, false, false}, {"drive", 2, false, false},
    {"record", 3, false, true},   {"pad", 3, false, false},   {"remote", 3, false, false},
    {"session", 4, false, false}, {"view", 5, false, false},  {"team", 6, false, false},
    {"panels", 7, false, false},  {"app", 8, false, false},
};

// Game controllers: SDL's headers belong to the pad alone.
constexpr std::string_view kSdlFolder = "pad";

// Folders outside the chain: the stand-in robot includes only itself and these headers, which themselves
// include no project header; tests, benchmarks and fuzz targets include anything but one another.
constexpr std::string_view kSim = "sim";
constexpr std::string_view kSharedWithSim[] = {"link/WireFormat.h", "session/McapReader.h",
                                               "session/SessionTopics.h", "vision/ColourFormula.h"};
constexpr std::string_view kLeaves[] = {"tests", "bench", "fuzz"};
// The tests' helpers that benchmarks and fuzz targets share, so that they write none of it again.
constexpr std::string_view kSharedWithLeaves[] = {"tests/support/Loopback.h", "tests/support/PhonePairing.h"};

// Gives nothing for sim, for the tests, benchmarks and fuzz targets, and for a folder nobody
// listed. The callers deal with the first ones before they ask.
std::optional<Layer> LayerOf(std::string_view folder) {
    for (const Layer& layer : kLayers)
        if (layer.folder == folder)
            return layer;
    return std::nullopt;
}

bool IsLeaf(std::string_view folder) {
    return std::find(std::begin(kLeaves), std::end(kLeaves), folder) != std::end(kLeaves);
}

bool IsSharedWithLeaves(std::string_view header) {
    return std::find(std::begin(kSharedWithLeaves), std::end(kSharedWithLeaves), header) !=
           std::end(kSharedWithLeaves);
}

bool IsSharedWithSim(std::string_view header) {
    return std::find(std::begin(kSharedWithSim), std::end(kSharedWithSim), header) !=
           std::end(kSharedWithSim);
}

// Without a slash the whole path comes back: "link/A.cpp" gives "link", but "A.h" gives "A.h".
// That names no layer, so a project header included without its folder is refused in the layered
// folders.
std::string_view FolderOf(std::string_view path) {
    return path.substr(0, path.find('/'));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The two beginnings cover such headers as libavformat, libavcodec and libswscale.
bool IsFfmpegHeader(std::string_view header) {
    return StartsWith(header, "libav") || StartsWith(header, "libsw");
}

// A capital Q at the start is taken for Qt, as in QImage or QtWidgets/QWidget. SDL is left out, as
// it has its own rule in RefusedSystemInclude.
bool IsSystemLibraryHeader(std::string_view header) {
    return (!header.empty() && header[0] == 'Q') || StartsWith(header, "alsa/") || header == "qrencode.h" ||
           IsFfmpegHeader(header);
}

// Why a project header may not be included from the file at path; empty when it may.
std::string RefusedProjectInclude(std::string_view path, std::string_view header) {
    const std::string_view from = FolderOf(path), to = FolderOf(header);
    // Comes before the rules that let files through, because benchmarks and fuzz targets would
    // otherwise pass as leaves. bench/ including tests/support/SimProcess.h stops here, while
    // tests/support/Loopback.h is let through as shared. For app/ even the shared helper is
    // refused, as app is no leaf.
    if (IsLeaf(to) && from != to && !(IsLeaf(from) && IsSharedWithLeaves(header)))
        return "nothing includes " + std::string(to) + "/";
    if (IsSharedWithSim(path))
        return "a header shared with sim/ includes no project header";
    if (from == to || IsLeaf(from))
        return "";
    // sim has no layer, so it has to be settled before the lookup below.
    if (from == kSim)
        return IsSharedWithSim(header) ? "" : "sim/ includes only itself and the wire-format header";
    const auto fromLayer = LayerOf(from), toLayer = LayerOf(to);
    if (!fromLayer)
        return std::string(from) + "/ is in no layer";
    // An equal rank is refused as well: vision and audio both have 2, so neither sees the other. A
    // target without a layer fails here too, which keeps sim/ out of the program.
    if (!toLayer || toLayer->rank >= fromLayer->rank)
        return std::string(from) + "/ includes only folders below it";
    return "";
}

bool IsSdlHeader(std::string_view header) {
    // Matches both SDL.h and SDL2/SDL.h.
    return StartsWith(header, "SDL");
}

// The counterpart for includes in angle brackets; again an empty text means allowed.
std::string RefusedSystemInclude(std::string_view path, std::string_view header) {
    const std::string_view from = FolderOf(path);
    // Asked first, because the check after it does not know SDL and would let it pass as an
    // ordinary system header.
    if (IsSdlHeader(header))
        return IsLeaf(from) || from == kSdlFolder ? "" : "only pad/ sees SDL";
    // Headers of the standard library and others not on the list may be included from anywhere,
    // even from the headers shared with sim/.
    if (!IsSystemLibraryHeader(header))
        return "";
    if (IsLeaf(from))
        return "";
    // A folder without a layer, such as sim, is refused. The ffmpeg flag opens FFmpeg's headers
    // alone: record/ may include libavformat/avformat.h but not QImage.
    const auto layer = LayerOf(from);
    if (layer && (layer->systemLibraries || (layer->ffmpeg && IsFfmpegHeader(header))))
        return "";
    return "only platform/ sees Qt, ALSA and FFmpeg (record/ FFmpeg)";
}

// Every refused include line of one file, as "path:line: #include ...: why".
std::vector<std::string> IncludeViolations(std::string_view path, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Spaces and tabs before the hash are skipped, so an indented include is checked too. An
        // include after // or inside a string does not begin its line and is passed over. That is
        // why the cases below, whose lines begin with a brace, do not count as includes when this
        // file is itself read.
        const std::size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0)
            continue;
        const std::size_t open = line.find_first_of("\"<", hash + 8);
        // An include that names a macro has neither a quote nor a bracket, so there is no header
        // to judge.
        if (open == std::string::npos)
            continue;
        // The closing sign has to match the opening one. If it is missing, the length below
        // becomes huge and substr takes the rest of the line.
        const std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        const std::string header = line.substr(open + 1, close - open - 1);
        // The form of the include picks the rule: quotes mean a project header, angle brackets a
        // system one.
        const std::string why =
            line[open] == '"' ? RefusedProjectInclude(path, header) : RefusedSystemInclude(path, header);
        if (!why.empty())
            found.push_back(std::string(path) + ":" + std::to_string(number) + ": " + line.substr(hash) +
                            ": " + why);
    }
    return found;
}

// Decides what counts as a source file both for checking the includes and for finding folders that
// are in no list.
bool IsSource(const std::filesystem::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".inl";
}

// Both tests over the source tree use this list, one for the folders to read and the other for the
// folders already known. A folder added to kLayers is thus covered by both at once.
std::vector<std::string> CheckedFolders() {
    std::vector<std::string> folders(std::begin(kLeaves), std::end(kLeaves));
    folders.emplace_back(kSim);
    for (const Layer& layer : kLayers)
        folders.emplace_back(layer.folder);
    return folders;
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

TEST(IncludeLayers, TheChainAllowsAndRefusesAsItSays) {
    struct Case {
        const char* path;
        const char* line;
        bool allowed;
    };
    // Paths and headers here need not exist, since the rules look at their texts only. The cases
    // come in pairs where possible, one allowed and one refused for the same folder, so that a
    // rule that always says yes or always says no fails.
    const Case cases[] = {
        {"link/A.cpp", "#include \"platform/Socket.h\"", true},
        {"link/A.cpp", "#include \"panels/PanelDlg.h\"", false},
        {"vision/A.h", "#include \"link/WireFormat.h\"", true},
        {"vision/A.cpp", "#include \"audio/Audio.h\"", false},
        {"record/A.cpp", "#include \"vision/CameraFrame.h\"", true},
        {"record/A.cpp", "#include <libavformat/avformat.h>", true},
        {"record/A.cpp", "#include <QImage>", false},
        {"view/A.cpp", "#include \"record/Recorder.h\"", true},
        {"view/A.cpp", "#include \"panels/PanelDlg.h\"", false},
        {"panels/A.cpp", "#include \"view/ViewWnd.h\"", true},
        {"panels/A.cpp", "#include \"app/RemoteApp.h\"", false},
        {"app/A.cpp", "  #include \"tests/support/SimProcess.h\"", false},
        {"app/A.cpp", "#include \"sim/Robot.h\"", false},
        {"platform/A.cpp", "#include <QWidget>", true},
        {"platform/A.cpp", "#include \"res/Templates.h\"", false},
        {"vision/A.cpp", "#include <QImage>", false},
        {"audio/A.cpp", "#include <alsa/asoundlib.h>", false},
        {"remote/A.cpp", "#include \"drive/DriveControl.h\"", true},
        {"remote/A.cpp", "#include \"vision/PanelTick.h\"", true},
        {"remote/A.cpp", "#include \"view/ViewWnd.h\"", false},
        {"remote/A.cpp", "#include <QWebSocket>", false},
        {"remote/A.cpp", "#include <qrencode.h>", false},
        {"platform/A.cpp", "#include <qrencode.h>", true},
        {"panels/A.cpp", "#include \"remote/PhoneRemote.h\"", true},
        {"sim/A.cpp", "#include \"link/WireFormat.h\"", true},
        {"sim/A.cpp", "#include \"link/LinkSocket.h\"", false},
        {"sim/A.cpp", "#include \"vision/CameraFrame.h\"", false},
        {"link/WireFormat.h", "#include \"link/RobotAddress.h\"", false},
        {"link/WireFormat.h", "#include <array>", true},
        {"tests/a_test.cpp", "#include \"sim/Robot.h\"", true},
        {"tests/a_test.cpp", "#include \"tests/support/SimProcess.h\"", true},
        {"bench/a.cpp", "#include \"tests/support/SimProcess.h\"", false},
        {"bench/a.cpp", "#include \"tests/support/Loopback.h\"", true},
        {"fuzz/a.cpp", "#include \"tests/support/Loopback.h\"", true},
        {"app/A.cpp", "#include \"tests/support/Loopback.h\"", false},
        {"fuzz/a.cpp", "#include \"panels/ActionsParser.h\"", true},
        {"newfolder/A.cpp", "#include \"platform/Wnd.h\"", false},
        {"pad/A.cpp", "#include \"drive/DriveControl.h\"", true},
        {"pad/A.cpp", "#include <SDL.h>", true},
        {"pad/A.cpp", "#include <QTimer>", false},
        {"pad/A.cpp", "#include \"view/ViewWnd.h\"", false},
        {"panels/A.cpp", "#include \"pad/Gamepad.h\"", true},
        {"panels/A.cpp", "#include <SDL2/SDL.h>", false},
        {"drive/A.cpp", "#include \"pad/Gamepad.h\"", false},
        {"tests/a_test.cpp", "#include <SDL.h>", true},
    };
    // The single line stands for the whole text of the file, so the search for the include is
    // tested along with the rules.
    for (const Case& c : cases)
        EXPECT_EQ(IncludeViolations(c.path, c.line).empty(), c.allowed) << c.path << ": " << c.line;
}

TEST(IncludeLayers, EverySourceFileIncludesOnlyWhatItsLayerMay) {
    const std::filesystem::path root = VELKARO_SOURCE_DIR;
    std::vector<std::string> violations;
    int files = 0;
    for (const std::string& folder : CheckedFolders()) {
        // The recursive iterator below would throw on a folder that is not there.
        if (!std::filesystem::is_directory(root / folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            ++files;
            // Relative to the root and with forward slashes on every platform, because FolderOf
            // takes the text before the first slash as the folder.
            const std::string path = entry.path().lexically_relative(root).generic_string();
            const std::vector<std::string> found = IncludeViolations(path, ReadFile(entry.path()));
            // Collected over the whole tree, so one run reports all the refused lines together.
            violations.insert(violations.end(), found.begin(), found.end());
        }
    }
    // With a wrong root no folder is found, and the check below would pass without having read a
    // file.
    EXPECT_GT(files, 0) << "no sources under " << root;
    EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(IncludeLayers, EveryFolderWithSourcesIsInTheChain) {
    const std::filesystem::path root = VELKARO_SOURCE_DIR;
    const std::vector<std::string> checked = CheckedFolders();
    std::vector<std::string> unchecked;
    // Looks at the top level only, as the chain is made of top-level folders.
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // Hidden folders and those whose names begin with "build" are left out, so generated
        // sources do not count. The folders already known are skipped before the deeper search.
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") ||
            std::find(checked.begin(), checked.end(), name) != checked.end())
            continue;
        for (const auto& file : std::filesystem::recursive_directory_iterator(entry.path()))
            if (file.is_regular_file() && IsSource(file.path())) {
                // One source file at any depth is enough to report the folder, and leaving the
                // loop keeps its name from being listed again for the next file.
                unchecked.push_back(name);
                break;
            }
    }
    EXPECT_TRUE(unchecked.empty()) << Joined(unchecked);
}
