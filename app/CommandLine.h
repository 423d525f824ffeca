// SPDX-License-Identifier: MIT
// velkaro's command line: what it presets of the pick dialog (address, panel, audio), the actions file it
// names, and --help/--version. Parsed before any window, so that these work without a display.
#pragma once

#include "link/RobotAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the command line asked for. Started plainly, everything is empty and the program runs as ever.
struct LaunchOptions {
    std::optional<RobotAddress> address; // the last one given
    // Two to four addresses: the team window drives them all; empty otherwise.
    std::vector<RobotAddress> team;
    int panel = 0; // the pick dialog's button for the panel (pick::kSimple...), 0 when none was named
    bool audio = false;
    std::string actionsFile; // empty: looked up by the robot's model
    std::string sessionFile; // empty: no session recorded from the start
    bool remote = false;     // the phone remote on from the start
    // Where the phone remote listens: one address and port, or (empty) every address on the settings' port.
    std::string remoteAddress;
    std::optional<std::uint16_t> remotePort;
};

// Either options to run with, or texts to print and the exit status to end with.
struct CommandLineResult {
    std::optional<LaunchOptions> launch;
    std::string output; // for stdout
    std::string error;  // for stderr
    int exitStatus = 0;
};

inline constexpr int kUsageExitStatus = 2;

// The program's file name, as messages name it: "velkaro" for /usr/bin/velkaro.
std::string ProgramName(const char* argv0);

// "simple", "soccer" or "complex" for the pick dialog's panel button; empty for any other.
const char* PanelName(int button);

// args[0] is the program as it was started.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);
