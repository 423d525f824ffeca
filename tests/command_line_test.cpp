// SPDX-License-Identifier: MIT
// velkaro's command line: what the real program prints and returns before any window (with no display),
// what the options preset, the display check, and a preset start against the stand-in robot.
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/RemoteApp.h"
#include "platform/Dialog.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/CaseName.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/TestSettings.h"

#include <gtest/gtest.h>

#include <QTest>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef VELKARO_PATH
#error "VELKARO_PATH must name the velkaro executable"
#endif

namespace {

// --- The program as a user starts it, with no display ------------------------------------------------------

struct Ran {
    // Stays -1 unless the process starts and exits by itself, so a failed start or a death by
    // signal matches none of the statuses the cases expect (0, 1 or 2).
    int status = -1;
    std::string out;
    std::string err;
};

// With no line break, find gives npos and substr returns the whole text, so an empty output yields
// an empty first line instead of an error.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A file that is empty or cannot be opened comes back as an empty string: inserting no characters
// only sets the failbit of the string stream.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs velkaro with these arguments and only these environment variables; its output goes to files, so a
// long text cannot fill a pipe.
Ran RunVelkaro(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // Both output files lie in this folder, so it is declared first and lives until they have been
    // read at the end of the function.
    TempCurrentDirectory scratch;
    const std::string outPath = (scratch.Path() / "out").string();
    const std::string errPath = (scratch.Path() / "err").string();
    // These actions are carried out in the child before the program starts: descriptors 1 and 2
    // are opened onto the two files, and the test's own output is left as it is.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The first argument is the program's own path, as a shell would pass it. The strings own the
    // characters that argv points into, so the vector must not grow or change once the pointers
    // have been taken.
    std::vector<std::string> argStrings = {VELKARO_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    // posix_spawn takes no count: the null pointer is what ends the list, here and in envp.
    argv.push_back(nullptr);
    // A copy is needed because env is const and envp wants pointers to writable characters. An
    // empty env gives a list holding only the closing null, and so a child with no variables at
    // all.
    std::vector<std::string> envStrings = env;
    std::vector<char*> envp;
    for (std::string& entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    Ran ran;
    pid_t pid = -1;
    // posix_spawn returns an error number and not -1, so 0 is the one result that means a child
    // exists. On failure there is nothing to wait for, and the status stays -1.
    if (posix_spawn(&pid, VELKARO_PATH, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int wstatus = 0;
        // The exit status has a meaning only when WIFEXITED holds. Waiting here also makes sure
        // that the child has finished writing before its files are read below.
        if (::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
            ran.status = WEXITSTATUS(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = ReadAll(outPath);
    ran.err = ReadAll(errPath);
    return ran;
}

// Names the stream that must carry the text; the test requires the other one to be empty.
enum class Stream { Out, Err };

// One start of the program and what must come of it. Only the first line of the text is compared,
// so the rest of the help can change without touching the cases.
struct ProcessCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    Stream stream;
    std::string firstLine;
    // Added to the fixed variables of the test, not put in their place; the default lets a case
    // leave it out.
    std::vector<std::string> env = {};
};

// GoogleTest finds this overload through the namespace of ProcessCase, so it must stay beside the
// type. Without it a failure would show the raw bytes of the struct instead of the case's name.
void PrintTo(const ProcessCase& param, std::ostream* out) {
    *out << param.name;
}

const std::string kUsageLine = "Usage: velkaro [options]";
// Built from the program's own constant, so a new wording there needs no change here; only the
// prefix is spelt out.
const std::string kNoDisplayLine = std::string("velkaro: ") + kNoDisplayMessage;

std::string BadAddressLine(const std::string& text) {
    return "velkaro: Bad address '" + text + "': four numbers 0 to 255 are needed, like 10.0.1.100.";
}

TEST(CommandLineTeam, TwoToFourAddressesMakeATeamInTheirOrder) {
    const CommandLineResult two =
        ParseCommandLine({"velkaro", "--address", "10.0.1.9", "--address", "10.0.1.2"});
    // An ASSERT and not an EXPECT, because the lines after it dereference launch, which holds
    // nothing when the command line was refused.
    ASSERT_TRUE(two.launch);
    EXPECT_EQ(two.launch->team, (std::vector<RobotAddress>{{10, 0, 1, 9}, {10, 0, 1, 2}}));
    const CommandLineResult four =
        ParseCommandLine({"velkaro", "--address", "127.0.0.2", "--address", "127.0.0.3", "--address",
                          "127.0.0.4", "--address", "127.0.0.5", "--panel", "soccer"});
    ASSERT_TRUE(four.launch);
    EXPECT_EQ(four.launch->team.size(), 4u);
    EXPECT_EQ(four.launch->panel, pick::kSoccer);
    const CommandLineResult one = ParseCommandLine({"velkaro", "--address", "10.0.1.9"});
    ASSERT_TRUE(one.launch);
    EXPECT_TRUE(one.launch->team.empty());
}

TEST(CommandLineTeam, ATeamTakesThePhoneRemote) {
    const CommandLineResult remote =
        ParseCommandLine({"velkaro", "--address", "10.0.1.9", "--address", "10.0.1.2", "--remote",
                          "--remote-listen", "127.0.0.7:8431"});
    ASSERT_TRUE(remote.launch) << remote.error;
    EXPECT_EQ(remote.launch->team.size(), 2u);
    EXPECT_TRUE(remote.launch->remote);
    EXPECT_EQ(remote.launch->remoteAddress, "127.0.0.7");
    EXPECT_EQ(remote.launch->remotePort, 8431);
}

class CommandLineProcess : public testing::TestWithParam<ProcessCase> {};

// Runs the real program once for each case and compares three things: the exit status, the first
// line on the expected stream, and complete silence on the other.
TEST_P(CommandLineProcess, PrintsItsFirstLineAndExitsWithItsStatus) {
    // The child gets these variables in place of the test's own. DISPLAY and WAYLAND_DISPLAY are
    // left out on purpose: inherited from a desktop session, they would let the program open a
    // window instead of ending with status 1.
    std::vector<std::string> env = {"HOME=/nonexistent", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    const Ran ran = RunVelkaro(GetParam().args, env);
    EXPECT_EQ(ran.status, GetParam().status);
    const std::string& printed = GetParam().stream == Stream::Out ? ran.out : ran.err;
    const std::string& silent = GetParam().stream == Stream::Out ? ran.err : ran.out;
    EXPECT_EQ(FirstLine(printed), GetParam().firstLine);
    EXPECT_EQ(silent, "");
}

// The statuses fall into three groups: 0 for a text that was asked for, on standard output; 1 for
// a valid command line without a display; 2 for a refused one. The last group also runs without a
// display, so it shows that a bad command line is reported ahead of the missing display. The case
// names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineProcess,
    testing::Values(
        ProcessCase{"Help", {"--help"}, 0, Stream::Out, kUsageLine},
        ProcessCase{"ShortHelp", {"-h"}, 0, Stream::Out, kUsageLine},
        ProcessCase{"Version", {"--version"}, 0, Stream::Out, "velkaro " VELKARO_VERSION},
        ProcessCase{"ShortVersion", {"-v"}, 0, Stream::Out, "velkaro " VELKARO_VERSION},
        ProcessCase{"HelpWinsOverTheRest", {"--panel", "soccer", "--help"}, 0, Stream::Out, kUsageLine},
        ProcessCase{"HelpWithTheToolkitPlatformChosen",
                    {"--help"},
                    0,
                    Stream::Out,
                    kUsageLine,
                    {"QT_QPA_PLATFORM=xcb"}},
        ProcessCase{"NoOptionsNoDisplay", {}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{"AddressAlone", {"--address", "10.0.1.23"}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{"PanelAlone", {"--panel", "complex"}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{"AudioAlone", {"--audio"}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{"ActionsAlone", {"--actions", VELKARO_SAMPLE_ACTIONS}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{
            "AllCombined",
            {"--address=10.0.1.23", "--panel", "soccer", "--audio", "--actions", VELKARO_SAMPLE_ACTIONS},
            1,
            Stream::Err,
            kNoDisplayLine},
        ProcessCase{
            "SingleDashWords", {"-address", "10.0.1.23", "-panel", "simple"}, 1, Stream::Err, kNoDisplayLine},
        ProcessCase{"EmptyDisplayVariables",
                    {"--panel", "simple"},
                    1,
                    Stream::Err,
                    kNoDisplayLine,
                    {"DISPLAY=", "WAYLAND_DISPLAY="}},
        ProcessCase{
            "WaylandChosenWithoutADisplay", {}, 1, Stream::Err, kNoDisplayLine, {"QT_QPA_PLATFORM=wayland"}},
        ProcessCase{
            "AddressTooFewNumbers", {"--address", "10.0.1"}, 2, Stream::Err, BadAddressLine("10.0.1")},
        ProcessCase{"AddressOctetTooLarge",
                    {"--address", "10.0.1.256"},
                    2,
                    Stream::Err,
                    BadAddressLine("10.0.1.256")},
        ProcessCase{"AddressWithAPort",
                    {"--address", "10.0.1.5:80", "--panel", "simple"},
                    2,
                    Stream::Err,
                    BadAddressLine("10.0.1.5:80")},
        ProcessCase{"AddressSigned", {"--address", "+10.0.1.1"}, 2, Stream::Err, BadAddressLine("+10.0.1.1")},
        ProcessCase{
            "AddressAName", {"--address", "aibo.local"}, 2, Stream::Err, BadAddressLine("aibo.local")},
        ProcessCase{
            "AddressMissing", {"--address"}, 2, Stream::Err, "velkaro: Missing value after '--address'."},
        ProcessCase{"UnknownPanel",
                    {"--panel", "Soccer"},
                    2,
                    Stream::Err,
                    "velkaro: Unknown panel 'Soccer': simple, soccer or complex."},
        ProcessCase{
            "UnknownOption", {"--fullscreen"}, 2, Stream::Err, "velkaro: Unknown option 'fullscreen'."},
        ProcessCase{"ToolkitOption",
                    {"-platform", "offscreen"},
                    2,
                    Stream::Err,
                    "velkaro: Unknown option 'platform'."},
        ProcessCase{"StrayWord", {"10.0.1.23"}, 2, Stream::Err, "velkaro: Unexpected argument '10.0.1.23'."},
        ProcessCase{
            "ValueOnASwitch", {"--audio=on"}, 2, Stream::Err, "velkaro: Unexpected value after '--audio'."},
        ProcessCase{"MissingActionsFile",
                    {"--actions", "/nonexistent/ACTIONS7.TXT"},
                    2,
                    Stream::Err,
                    "velkaro: Cannot read the actions file '/nonexistent/ACTIONS7.TXT': No such file or "
                    "directory."},
        ProcessCase{"ActionsFileAFolder",
                    {"--actions", "/"},
                    2,
                    Stream::Err,
                    "velkaro: Cannot read the actions file '/': Not a regular file."},
        ProcessCase{
            "TeamWithTheComplexPanel",
            {"--address", "10.0.1.1", "--address", "10.0.1.2", "--panel", "complex"},
            2,
            Stream::Err,
            "velkaro: A team runs the simple or the soccer panel's requests, not the complex panel's."},
        ProcessCase{"TeamWithAnActionsFile",
                    {"--address", "10.0.1.1", "--address", "10.0.1.2", "--actions", VELKARO_SAMPLE_ACTIONS},
                    2,
                    Stream::Err,
                    "velkaro: A team has no actions file: '--actions' is for one robot's complex panel."},
        ProcessCase{"TheSameAddressTwice",
                    {"--address", "10.0.1.1", "--address", "10.0.1.1"},
                    2,
                    Stream::Err,
                    "velkaro: The address '10.0.1.1' is given twice: a team's robots are all different."},
        ProcessCase{"FiveAddresses",
                    {"--address", "10.0.1.1", "--address", "10.0.1.2", "--address", "10.0.1.3", "--address",
                     "10.0.1.4", "--address", "10.0.1.5"},
                    2,
                    Stream::Err,
                    "velkaro: Too many addresses: a team has at most 4 robots."}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole error output: the message, one blank line, then exactly what --help prints.
// The help text is fetched from a second run, so it is not repeated here. Both runs have an empty
// environment, so neither output may depend on a variable.
TEST(CommandLine, ARefusedCommandLineIsFollowedByTheUsage) {
    const Ran ran = RunVelkaro({"--panel", "kitchen"}, {});
    EXPECT_EQ(ran.status, kUsageExitStatus);
    const std::string help = RunVelkaro({"--help"}, {}).out;
    EXPECT_EQ(ran.err, "velkaro: Unknown panel 'kitchen': simple, soccer or complex.\n\n" + help);
}

// --- What the options preset -------------------------------------------------------------------------------

struct PresetCase {
    const char* name;
    std::vector<std::string> args;
    // No value means that --address was not given, which differs from an address made of zeros.
    std::optional<RobotAddress> address;
    // 0 stands for no panel chosen; otherwise one of the pick constants.
    int panel;
    bool audio;
    std::string actionsFile;
};

void PrintTo(const PresetCase& param, std::ostream* out) {
    *out << param.name;
}

class CommandLinePresets : public testing::TestWithParam<PresetCase> {};

// Calls the parser directly, so no process is started. The first string takes the place of the
// program's name and must not be read as an option.
TEST_P(CommandLinePresets, FillTheLaunchOptions) {
    std::vector<std::string> args = {"/usr/bin/velkaro"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandLineResult result = ParseCommandLine(args);
    // Stops before launch is dereferenced, and prints the parser's own message to show why the
    // command line was refused.
    ASSERT_TRUE(result.launch) << result.error;
    EXPECT_EQ(result.launch->address, GetParam().address);
    EXPECT_EQ(result.launch->panel, GetParam().panel);
    EXPECT_EQ(result.launch->audio, GetParam().audio);
    EXPECT_EQ(result.launch->actionsFile, GetParam().actionsFile);
}

// AddressExtremes covers both ends of the range and leading zeros: 007 must be read as 7. In
// LastAddressWins two addresses leave the second one in address, while the team tests above look
// at the list that holds both.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLinePresets,
    testing::Values(
        PresetCase{"Nothing", {}, std::nullopt, 0, false, ""},
        PresetCase{"Address", {"--address", "10.0.1.23"}, RobotAddress{10, 0, 1, 23}, 0, false, ""},
        PresetCase{"AddressExtremes", {"--address=0.255.007.10"}, RobotAddress{0, 255, 7, 10}, 0, false, ""},
        PresetCase{"Simple", {"--panel", "simple"}, std::nullopt, pick::kSimple, false, ""},
        PresetCase{"Soccer", {"--panel=soccer"}, std::nullopt, pick::kSoccer, false, ""},
        PresetCase{"Complex", {"--panel", "complex"}, std::nullopt, pick::kComplex, false, ""},
        PresetCase{"Audio", {"--audio"}, std::nullopt, 0, true, ""},
        PresetCase{
            "Actions", {"--actions", VELKARO_SAMPLE_ACTIONS}, std::nullopt, 0, false, VELKARO_SAMPLE_ACTIONS},
        PresetCase{"LastAddressWins",
                   {"--address", "10.0.1.1", "--address", "10.0.1.2"},
                   RobotAddress{10, 0, 1, 2},
                   0,
                   false,
                   ""},
        PresetCase{"AllTogether",
                   {"--address", "10.0.1.23", "--panel", "soccer", "--audio"},
                   RobotAddress{10, 0, 1, 23},
                   pick::kSoccer,
                   true,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Whether a window can be opened ---------------------------------------------------------------------

struct DisplayCase {
    // In these three fields a null pointer stands for a variable that is not set and "" for one
    // that is set but empty; the table expects both to count as nothing.
    const char* display;
    const char* wayland;
    const char* platform;
    bool canOpen;
};

// PrintToString writes NULL for a null pointer, whereas sending a null char pointer straight to
// the stream would be undefined behaviour.
void PrintTo(const DisplayCase& param, std::ostream* out) {
    *out << testing::PrintToString(param.display) << ' ' << testing::PrintToString(param.wayland) << ' '
         << testing::PrintToString(param.platform);
}

class DisplayCheck : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayCheck, TellsWhetherAWindowCanOpen) {
    EXPECT_EQ(CanOpenWindows(GetParam().display, GetParam().wayland, GetParam().platform),
              GetParam().canOpen);
}

// Without a display the platform text decides. In a list parted by semicolons one entry that needs
// no display is enough, so "wayland;offscreen" passes and "wayland;xcb" does not. What follows a
// colon is parameters: "vnc:size=800x600" counts as vnc.
INSTANTIATE_TEST_SUITE_P(CommandLine, DisplayCheck,
                         testing::Values(DisplayCase{nullptr, nullptr, nullptr, false},
                                         DisplayCase{"", "", "", false},
                                         DisplayCase{":0", nullptr, nullptr, true},
                                         DisplayCase{nullptr, "wayland-0", nullptr, true},
                                         DisplayCase{nullptr, nullptr, "offscreen", true},
                                         DisplayCase{nullptr, nullptr, "vnc:size=800x600", true},
                                         DisplayCase{nullptr, nullptr, "xcb", false},
                                         DisplayCase{nullptr, nullptr, "wayland-egl", false},
                                         DisplayCase{nullptr, nullptr, "wayland;xcb", false},
                                         DisplayCase{nullptr, nullptr, "wayland;offscreen", true},
                                         DisplayCase{":0", nullptr, "xcb", true}),
                         [](const auto& info) {
                             // The index is passed along because the platform alone does not tell
                             // the cases apart: several have none. A null platform is replaced by
                             // an empty text first.
                             return CaseName(info.index, info.param.platform ? info.param.platform : "");
                         });

// --- A preset start against the stand-in robot ------------------------------------------------------------

class PresetStart : public testing::Test {
  protected:
    // Settings left by an earlier test would change which address a start uses, so each test
    // begins with none. From here on message box texts are collected in boxes.
    PresetStart() {
        RemoveTestSettings();
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    // Both callbacks capture this fixture, so they must be taken out before it is destroyed; a
    // later dialog or message box would otherwise call into a dead object.
    ~PresetStart() override {
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
    }

    // Runs the program with these options. A pick dialog that shows is noted with its fields and left with
    // Escape; a panel that opens is noted with its Perform list's items and left at once with Exit.
    void Run(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"velkaro"};
        args.insert(args.end(), options.begin(), options.end());
        const CommandLineResult parsed = ParseCommandLine(args);
        // A failed ASSERT leaves only Run and not the test that called it, so the test's own
        // checks still run and fail on the empty records.
        ASSERT_TRUE(parsed.launch) << parsed.error;
        // The hook must be in place before InitInstance, since the dialogs open and close within
        // that call. It notes the template of a dialog first, so dialogs keeps the order of
        // opening.
        SetModalDialogHook([this](CDialog& dialog) {
            dialogs.push_back(dialog.TemplateId());
            if (dialog.TemplateId() == IDD_PICK) {
                for (int id : {pick::kOctet1, pick::kOctet2, pick::kOctet3, pick::kOctet4})
                    pickFields.push_back(dialog.GetDlgItemText(id));
                pickAudio = dialog.IsDlgButtonChecked(pick::kAudioEnabled);
                // Escape cancels the choice, so the tests can check that merely looking at the
                // pick dialog stores nothing.
                QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Escape);
                return;
            }
            if (dialog.TemplateId() == IDD_COMPLEX) {
                // The list is read before Exit is clicked, while the panel and its controls still
                // exist.
                const CComboBox list = dialog.GetComboBox(complex::kPerformList);
                for (int i = 0; i < list.GetCount(); ++i)
                    performItems.push_back(list.GetLBText(i));
            }
            ClickControl(dialog, panel::kExit);
        });
        CRemoteApp app("velkaro");
        // The options are handed over as the program would do it, and before InitInstance, which
        // acts on them.
        app.m_launch = *parsed.launch;
        // False is the expected result even when a panel opened and worked: by then the session is
        // over, and there is no message loop left to enter.
        EXPECT_FALSE(app.InitInstance());
    }

    // Serves both as the file written before a start and as the text expected after it, so the
    // comparison covers the complete settings file.
    std::string Stored(const std::string& address) { return "[Settings]\nIPADDR=" + address + "\n"; }

    std::vector<std::string> boxes;
    std::vector<int> dialogs;
    std::vector<std::string> pickFields;
    // -1 means that no pick dialog was seen; 0 and 1 are the states of its audio box.
    int pickAudio = -1;
    std::vector<std::string> performItems;
};

} // namespace

// The stored address differs from the one given, so the last check proves that a successful start
// replaced it.
TEST_F(PresetStart, AddressAndPanelOpenThePanelWithNoDialogAndStoreTheAddress) {
    SimProcess sim;
    WriteTestSettings(Stored("10.0.1.5"));
    Run({"--address", sim.AddressText(), "--panel", "simple"});
    EXPECT_EQ(dialogs, std::vector<int>{IDD_SIMPLE});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadTestSettings(), Stored(sim.AddressText()));
}

TEST_F(PresetStart, PanelAloneConnectsToTheStoredAddress) {
    SimProcess sim;
    WriteTestSettings(Stored(sim.AddressText()));
    Run({"--panel", "soccer"});
    EXPECT_EQ(dialogs, std::vector<int>{IDD_SOCCER});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PresetStart, PanelWithNothingStoredShowsThePickDialog) {
    Run({"--panel", "soccer"});
    EXPECT_EQ(dialogs, std::vector<int>{IDD_PICK});
    EXPECT_EQ(pickFields, (std::vector<std::string>{"10", "0", "1", "100"}));
    EXPECT_EQ(ReadTestSettings(), "");
}

// The given address shows in the four fields, but the dialog is left with Escape, so the settings
// must still hold 10.0.1.5.
TEST_F(PresetStart, AddressAloneFillsThePickDialogInPlaceOfTheStoredOne) {
    WriteTestSettings(Stored("10.0.1.5"));
    Run({"--address", "192.168.0.7"});
    EXPECT_EQ(dialogs, std::vector<int>{IDD_PICK});
    EXPECT_EQ(pickFields, (std::vector<std::string>{"192", "168", "0", "7"}));
    EXPECT_EQ(pickAudio, 0);
    EXPECT_EQ(ReadTestSettings(), Stored("10.0.1.5"));
}

TEST_F(PresetStart, AudioAloneTicksThePickDialogsBox) {
    Run({"--audio"});
    EXPECT_EQ(pickAudio, 1);
}

TEST_F(PresetStart, AFailedCheckSaysWhatThePlainStartSaysAndStoresNothing) {
    SimProcess sim({"--var", "KV_Version=250"});
    WriteTestSettings(Stored("10.0.1.5"));
    Run({"--address", sim.AddressText(), "--panel", "complex"});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n"});
    EXPECT_EQ(ReadTestSettings(), Stored("10.0.1.5"));
}

// Both files exist, so the result tells which one was read: an item named "From the current
// folder" would mean that the option was ignored or that the two files were merged. The items must
// also keep the order of their lines.
TEST_F(PresetStart, TheNamedActionsFileFillsTheComplexPanel) {
    SimProcess sim({"--still"});
    TempCurrentDirectory folder;
    folder.Write("ACTIONS7.TXT", "From the current folder=PLAY:ACTION:SIT\n");
    folder.Write("mine.txt", "Mine=PLAY:ACTION:LIE\nAlso mine=PLAY:ACTION:STAND\n");
    Run({"--address", sim.AddressText(), "--panel", "complex", "--actions",
         (folder.Path() / "mine.txt").string()});
    EXPECT_EQ(dialogs, std::vector<int>{IDD_COMPLEX});
    EXPECT_EQ(performItems, (std::vector<std::string>{"Mine", "Also mine"}));
}
