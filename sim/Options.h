// SPDX-License-Identifier: MIT
// The simulator's command-line options: the address it serves, the hello reply, fixed variables, the
// clock and picture choices, and the failure modes that reproduce a faulty robot.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Fault {
    NoTelemetry,   // the telemetry port is never opened
    NoCommand,     // the command port is never opened
    HelloBadMagic, // every hello reply carries a wrong magic
    HelloShort,    // 10 of the 12 hello bytes, then silence on that connection
    HelloSilent,   // the hello byte is never answered
    PingBadMagic,  // the first hello on a connection is right, later ones carry a wrong magic
    PingSilent,    // the first hello on a connection is answered, later ones never
    CommandSilent, // command texts are taken but never answered
    BadEcho,       // variable queries are answered with an echo shorter than the query
};

struct SimOptions {
    std::array<std::uint8_t, 4> address = {127, 0, 0, 1};
    int helloMajor = 2;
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

    bool Has(Fault fault) const;
    std::string AddressText() const;
};

struct ParseResult {
    std::optional<SimOptions> options; // empty when the program should end
    bool showHelp = false;
    std::string error;
};

ParseResult ParseOptions(const std::vector<std::string>& args);
const char* HelpText();

} // namespace sim
