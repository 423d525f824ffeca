// SPDX-License-Identifier: MIT
// The simulator's command-line options: the address it serves, the hello reply, fixed variables, the
// clock and picture choices, and the failure modes that reproduce a faulty robot.
#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The faults a misbehaving robot shows; their names and help lines are the table in Options.cpp.
enum class Fault {
    NoTelemetry,
    NoCommand,
    HelloBadMagic,
    HelloShort,
    HelloSilent,
    PingBadMagic,
    PingSilent,
    CommandSilent,
    BadEcho,
};

struct SimOptions {
    std::array<std::uint8_t, 4> address = {127, 0, 0, 1};
    int helloMajor = kRequiredMajorVersion;
    int helloMinor = 52;
    int stickKind = 0;
    std::string logPath;
    std::map<std::string, int> fixedVariables; // --var, on top of the defaults
    std::vector<Fault> faults;
    int emptyReplies = 0;
    bool wrongLength = false;
    bool wrongMagic = false;
    std::optional<int> cutReply;    // bytes of each framed reply that are sent
    std::optional<int> closeOnByte; // request byte that closes the telemetry connection
    bool still = false;             // time moves only on "SIM:STEP:<ms>" commands
    bool testCard = false;
    std::string dumpFramesDir;
    std::string replayFile;        // a session file to serve instead of the room
    std::string replaySpeed = "1"; // checked by ParseReplaySpeed
    bool replayLoop = false;
    int replayRobot = 0; // a team's session: the robot served, from 1; 0 for a lone robot's
    bool info = false;   // print what the session file (replayFile) holds and end
    int linkRate = 0;    // telemetry replies paced to this many kilobytes a second; 0 for no limit
    int linkDelay = 0;   // milliseconds from a telemetry request to the start of its reply

    bool Has(Fault fault) const;
    std::string AddressText() const;
};

struct ParseResult {
    std::optional<SimOptions> options; // empty when the program should end
    bool showHelp = false;
    bool showVersion = false;
    std::string error;
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

} // namespace sim
