// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include "app/AddressText.h"
#include "drive/DriveMotions.h"
#include "platform/CommandLine.h"
#include "res/ResourceIds.h"
#include "team/TeamLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Turns the program's arguments into either a filled LaunchOptions or texts with an exit status;
// it prints nothing and ends nothing itself. ParseCommandLine has CCommandLine split the
// arguments, answers help and version, then runs the functions in kReaders over one shared
// LaunchOptions. An option's reader leaves its part alone when the option is absent and returns a
// Refusal when the value is bad; the first refusal ends the parse and becomes the error text.
// ReadTeam judges what ReadAddress and ReadPanel stored, so it has to run after both.
constexpr const char* kDescription =
    VELKARO_DESCRIPTION ": its camera, colour detection, microphones and\n"
                        "status, and a panel of buttons to drive it. Without options it asks for the\n"
                        "robot's address and the panel to open.";

// These names serve both the table of options and the readers' lookups, so the two cannot drift
// apart. The refusal and help texts spell some of them out by hand, such as '--actions', and have
// to be changed along with them.
constexpr const char* kAddressOption = "address";
constexpr const char* kPanelOption = "panel";
constexpr const char* kAudioOption = "audio";
constexpr const char* kActionsOption = "actions";
constexpr const char* kSessionOption = "session";
constexpr const char* kRemoteOption = "remote";
constexpr const char* kRemoteListenOption = "remote-listen";
constexpr const char* kHelpOption = "help";
constexpr const char* kVersionOption = "version";

struct NamedPanel {
    std::string_view name;
    int button;
};

// Read both ways: ReadPanel goes from name to button, PanelName(int) from button to name. A button
// must not be 0, which LaunchOptions keeps for "no panel named", and a name must view a zero-ended
// string, because PanelName(int) returns its bare pointer.
constexpr NamedPanel kPanels[] = {
    {PanelName(DrivePanel::Simple), pick::kSimple},
    {PanelName(DrivePanel::Soccer), pick::kSoccer},
    {PanelName(DrivePanel::Complex), pick::kComplex},
};

// The panels' names as --help shows them, checked against the table above.
constexpr const char* kPanelChoices = "simple|soccer|complex";

// Eats the choices name by name: "simple|soccer|complex" becomes "soccer|complex", then "complex",
// then nothing. A panel added to only one of the two places, or in another order, stops the build
// at the static_assert.
consteval bool PanelChoicesMatch() {
    std::string_view choices = kPanelChoices;
    for (const NamedPanel& panel : kPanels) {
        const std::string_view name = panel.name;
        if (choices.substr(0, name.size()) != name)
            return false;
        choices.remove_prefix(name.size());
        if (!choices.empty() && choices.front() == '|')
            choices.remove_prefix(1);
    }
    return choices.empty();
}
static_assert(PanelChoicesMatch());

// "simple, soccer or complex".
std::string PanelList() {
    std::string list;
    for (std::size_t i = 0; i < std::size(kPanels); ++i)
        list += (i == 0 ? "" : i + 1 == std::size(kPanels) ? " or " : ", ") + std::string(kPanels[i].name);
    return list;
}

// The third field names the option's value in the help; it is null for the plain flags, which are
// asked about with IsSet alone.
constexpr CommandLineOption kOptions[] = {
    {nullptr, kAddressOption, "a.b.c.d",
     "The robot's IPv4 address. With --panel, connect to it at once; alone, offer it in the first dialog. "
     "Two to four of them open the team window, which drives them all (--panel simple or soccer)."},
    {nullptr, kPanelOption, kPanelChoices,
     "Open this panel without the first dialog, connecting to --address or else to the stored address."},
    {nullptr, kAudioOption, nullptr, "Play the robot's microphones (ticks \"Audio Enabled\")."},
    {nullptr, kActionsOption, "file",
     "The Complex panel's actions file (default: ACTIONSn.TXT for robot model n, in the current folder, "
     "else in the settings folder)."},
    {nullptr, kSessionOption, "file",
     "Record the whole run, every reply of the robot and every text sent, into this MCAP session file."},
    {nullptr, kRemoteOption, nullptr,
     "Turn the phone remote on at start and print its pairing address on standard output."},
    {nullptr, kRemoteListenOption, "a.b.c.d:port",
     "The phone remote listens on this address and port only (default: every IPv4 address, port 8421 or "
     "[Remote] Port of the settings file)."},
    {"h", kHelpOption, nullptr, "Show this help and exit."},
    {"v", kVersionOption, nullptr, "Show the version and exit."},
};

// Empty when the file can be read now, why not otherwise. Only a regular file: opening a named pipe would
// wait for a writer.
std::string UnreadableBecause(const std::string& path) {
    // The error_code form reports a missing path as a message instead of throwing. Links are
    // followed, so a link to a regular file passes.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error)
        return error.message();
    if (!std::filesystem::is_regular_file(status))
        return "Not a regular file";
    // The status says nothing about the right to read, so the file is really opened, and closed
    // again at once.
    if (!std::ifstream(path))
        return std::strerror(errno);
    return "";
}

// Why an option's value is refused; with the help text after it unless the value itself is fine.
struct Refusal {
    std::string why;
    bool withHelp = true;
};
using Reading = std::optional<Refusal>;

// Each reads one option of the parsed line into launch, in the order they are checked.
Reading ReadAddress(const CCommandLine& line, LaunchOptions& launch) {
    if (!line.IsSet(kAddressOption))
        return std::nullopt;
    std::vector<RobotAddress> addresses;
    for (const std::string& text : line.Values(kAddressOption)) {
        RobotAddress address{};
        if (!ParseDottedQuad(text, address))
            return Refusal{"Bad address '" + text + "': four numbers 0 to 255 are needed, like 10.0.1.100."};
        if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
            return Refusal{"The address '" + text + "' is given twice: a team's robots are all different."};
        addresses.push_back(address);
    }
    // Counted after the loop, so a malformed or repeated address is reported before there being
    // too many.
    if (addresses.size() > static_cast<std::size_t>(kMostTeamRobots))
        return Refusal{"Too many addresses: a team has at most " + std::to_string(kMostTeamRobots) +
                       " robots."};
    // A single address leaves team empty, which is what keeps the program on its one-robot path.
    launch.address = addresses.back();
    if (addresses.size() > 1)
        launch.team = addresses;
    return std::nullopt;
}

// What a team cannot have; checked once every option has been read.
Reading ReadTeam(const CCommandLine& line, LaunchOptions& launch) {
    if (launch.team.empty())
        return std::nullopt;
    // A panel of 0, none named, passes too; RunTeam then treats it like the simple one, as it only
    // asks whether the panel is soccer.
    if (launch.panel == pick::kComplex)
        return Refusal{"A team runs the simple or the soccer panel's requests, not the complex panel's."};
    if (line.IsSet(kActionsOption))
        return Refusal{"A team has no actions file: '--actions' is for one robot's complex panel."};
    return std::nullopt;
}

Reading ReadPanel(const CCommandLine& line, LaunchOptions& launch) {
    if (!line.IsSet(kPanelOption))
        return std::nullopt;
    const std::string text = line.Value(kPanelOption);
    for (const NamedPanel& panel : kPanels)
        if (text == panel.name)
            launch.panel = panel.button;
    if (launch.panel == 0)
        return Refusal{"Unknown panel '" + text + "': " + PanelList() + "."};
    return std::nullopt;
}

// The file is checked whichever panel is named, though CreatePanel hands it to the Complex panel
// alone.
Reading ReadActions(const CCommandLine& line, LaunchOptions& launch) {
    if (!line.IsSet(kActionsOption))
        return std::nullopt;
    launch.actionsFile = line.Value(kActionsOption);
    if (launch.actionsFile.empty())
        return Refusal{"Missing file name after '--actions'."};
    // Checked now, not minutes later when the Complex panel opens and a missing file goes unsaid.
    if (const std::string why = UnreadableBecause(launch.actionsFile); !why.empty())
        return Refusal{"Cannot read the actions file '" + launch.actionsFile + "': " + why + ".", false};
    return std::nullopt;
}

// Only an empty name is refused here; the name is used later, by StartFile for one robot or
// RecordSession for a team.
Reading ReadSession(const CCommandLine& line, LaunchOptions& launch) {
    if (!line.IsSet(kSessionOption))
        return std::nullopt;
    launch.sessionFile = line.Value(kSessionOption);
    if (launch.sessionFile.empty())
        return Refusal{"Missing file name after '--session'."};
    return std::nullopt;
}

// "a.b.c.d:port", the port 1 to 65535.
Reading ReadRemoteListen(const CCommandLine& line, LaunchOptions& launch) {
    if (!line.IsSet(kRemoteListenOption))
        return std::nullopt;
    const std::string text = line.Value(kRemoteListenOption);
    const std::size_t colon = text.rfind(':');
    RobotAddress address{};
    int port = 0;
    const std::string portText = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    // The order matters: std::stoi runs only on one to five digits, so it cannot throw, and its
    // largest result, 99999, fits an int before the range test turns it down. port is assigned
    // inside the condition and means something only when portOk is true.
    const bool portOk = !portText.empty() && portText.size() <= 5 &&
                        portText.find_first_not_of("0123456789") == std::string::npos &&
                        (port = std::stoi(portText)) > 0 && port <= 65535;
    if (colon == std::string::npos || !ParseDottedQuad(text.substr(0, colon), address) || !portOk)
        return Refusal{"Bad listening address '" + text +
                       "': an IPv4 address and a port are needed, like 127.0.0.1:8431."};
    launch.remoteAddress = FormatAddress(address);
    launch.remotePort = static_cast<std::uint16_t>(port);
    return std::nullopt;
}

// With several mistakes on one line, this order decides which is reported: a bad address hides an
// unknown panel.
constexpr Reading (*kReaders[])(const CCommandLine&, LaunchOptions&) = {
    ReadAddress, ReadPanel, ReadActions, ReadSession, ReadRemoteListen, ReadTeam,
};

// The empty launch is what makes main print the texts and return the status.
CommandLineResult Refuse(const std::string& program, const Refusal& refusal, const CCommandLine& line) {
    if (!refusal.withHelp)
        return {std::nullopt, "", program + ": " + refusal.why + "\n", kUsageExitStatus};
    return {std::nullopt, "", program + ": " + refusal.why + "\n\n" + line.HelpText(), kUsageExitStatus};
}

} // namespace

// A null argv0 and a path without a file name, such as "/usr/bin/", both give "velkaro".
std::string ProgramName(const char* argv0) {
    const std::string name =
        argv0 == nullptr ? std::string() : std::filesystem::path(argv0).filename().string();
    return name.empty() ? "velkaro" : name;
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
    const std::string program = ProgramName(args.empty() ? nullptr : args[0].c_str());
    CCommandLine line(kDescription, kOptions);
    // Parsed from a copy whose first entry is the short program name; an empty args gets that one
    // entry, so that named[0] exists.
    std::vector<std::string> named = args;
    if (named.empty())
        named.push_back(program);
    named[0] = program;
    if (!line.Parse(named))
        return Refuse(program, Refusal{line.ErrorText()}, line);
    // Tested before the readers run, so "--help --panel nonsense" still shows the help and ends
    // with status 0. Help wins over version when both are given.
    if (line.IsSet(kHelpOption))
        return {std::nullopt, line.HelpText(), "", 0};
    if (line.IsSet(kVersionOption))
        return {std::nullopt, program + " " + VELKARO_VERSION + "\n", "", 0};

    LaunchOptions launch;
    launch.audio = line.IsSet(kAudioOption);
    launch.remote = line.IsSet(kRemoteOption);
    // A refusal drops launch with whatever the earlier readers put into it.
    for (const auto read : kReaders)
        if (const Reading refused = read(line, launch))
            return Refuse(program, *refused, line);
    return {launch, "", "", 0};
}

const char* PanelName(int button) {
    for (const NamedPanel& panel : kPanels)
        if (panel.button == button)
            return panel.name.data(); // a literal's, so zero-ended
    return "";
}
