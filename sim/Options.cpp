// SPDX-License-Identifier: MIT
// Parses the simulator's command line; every number is range-checked and every unknown word refused.
#include "sim/Options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace sim {
namespace {

struct FaultName {
    std::string_view name;
    Fault fault;
};

constexpr std::array<FaultName, 9> kFaultNames = {{
    {"no-telemetry", Fault::NoTelemetry},
    {"no-command", Fault::NoCommand},
    {"hello-bad-magic", Fault::HelloBadMagic},
    {"hello-short", Fault::HelloShort},
    {"hello-silent", Fault::HelloSilent},
    {"ping-bad-magic", Fault::PingBadMagic},
    {"ping-silent", Fault::PingSilent},
    {"command-silent", Fault::CommandSilent},
    {"bad-echo", Fault::BadEcho},
}};

std::optional<int> ParseInt(std::string_view text, int low, int high) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::array<std::uint8_t, 4>> ParseLoopback(std::string_view text) {
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos)
            return std::nullopt;
        auto value = ParseInt(text.substr(0, dot), 0, 255);
        if (!value || (dot > 1 && text[0] == '0'))
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(*value);
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    if (octets[0] != 127)
        return std::nullopt;
    return octets;
}

// A request byte given as one character ("$") or as a number ("0x24", "36").
std::optional<int> ParseRequestByte(std::string_view text) {
    if (text.size() == 1)
        return static_cast<unsigned char>(text[0]);
    return ParseInt(text, 0, 255);
}

} // namespace

bool SimOptions::Has(Fault fault) const {
    return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

std::string SimOptions::AddressText() const {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
           "." + std::to_string(address[3]);
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto fail = [&](const std::string& why) {
            result.error = arg + ": " + why;
            return result;
        };
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        auto number = [&](int low, int high) -> std::optional<int> {
            auto text = value();
            return text ? ParseInt(*text, low, high) : std::nullopt;
        };
        constexpr int kIntMax = 0x7fffffff;

        if (arg == "--help" || arg == "-h") {
            result.showHelp = true;
            return result;
        } else if (arg == "--address") {
            auto text = value();
            auto octets = text ? ParseLoopback(*text) : std::nullopt;
            if (!octets)
                return fail("needs a loopback address 127.x.y.z");
            options.address = *octets;
        } else if (arg == "--hello-major" || arg == "--hello-minor" || arg == "--stick-kind") {
            auto n = number(0, 255);
            if (!n)
                return fail("needs a number 0 to 255");
            (arg == "--hello-major"   ? options.helloMajor
             : arg == "--hello-minor" ? options.helloMinor
                                      : options.stickKind) = *n;
        } else if (arg == "--log") {
            auto text = value();
            if (!text || text->empty())
                return fail("needs a file name");
            options.logPath = *text;
        } else if (arg == "--var") {
            auto text = value();
            std::size_t eq = text ? text->find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0)
                return fail("needs NAME=VALUE");
            auto n = ParseInt(std::string_view(*text).substr(eq + 1), -kIntMax, kIntMax);
            if (!n)
                return fail("needs a whole number after '='");
            options.fixedVariables[text->substr(0, eq)] = *n;
        } else if (arg == "--fault") {
            auto text = value();
            auto it = std::find_if(kFaultNames.begin(), kFaultNames.end(),
                                   [&](const FaultName& f) { return text && f.name == *text; });
            if (it == kFaultNames.end())
                return fail("unknown fault (see --help)");
            options.faults.push_back(it->fault);
        } else if (arg == "--empty-replies") {
            auto n = number(0, kIntMax);
            if (!n)
                return fail("needs a count");
            options.emptyReplies = *n;
        } else if (arg == "--cut-reply") {
            auto n = number(0, kIntMax);
            if (!n)
                return fail("needs a byte count");
            options.cutReply = *n;
        } else if (arg == "--close-on") {
            auto text = value();
            auto byte = text ? ParseRequestByte(*text) : std::nullopt;
            if (!byte)
                return fail("needs a request character or byte value");
            options.closeOnByte = *byte;
        } else if (arg == "--dump-frames") {
            auto text = value();
            if (!text || text->empty())
                return fail("needs a folder");
            options.dumpFramesDir = *text;
        } else if (arg == "--wrong-length") {
            options.wrongLength = true;
        } else if (arg == "--wrong-magic") {
            options.wrongMagic = true;
        } else if (arg == "--still") {
            options.still = true;
        } else if (arg == "--test-card") {
            options.testCard = true;
        } else {
            return fail("unknown option (see --help)");
        }
    }
    result.options = std::move(options);
    return result;
}

const char* HelpText() {
    return R"(Usage: velkaro-sim [options]
A stand-in robot: serves the telemetry port 21001 and the command port 21002 on one loopback address.

  --address A          loopback address to listen on, 127.x.y.z (default 127.0.0.1)
  --hello-major N      hello reply major version (default 2)
  --hello-minor N      hello reply minor version (default 52)
  --stick-kind N       hello reply stick kind (default 0)
  --var NAME=VALUE     fix a robot variable (repeatable; defaults KV_Version=251, AiboType=7)
  --log FILE           append every command text received, one a line
  --still              freeze the clock; only the command "SIM:STEP:<ms>" moves time on
  --test-card          show a test card instead of the room
  --dump-frames DIR    write the picture of every served camera frame as DIR/frame-NNNNNN.ppm
  --help               show this text

Faults, to reproduce a misbehaving robot:
  --fault NAME         repeatable; NAME is one of
                         no-telemetry     the telemetry port is not opened
                         no-command       the command port is not opened
                         hello-bad-magic  hello replies carry a wrong magic
                         hello-short      10 of the 12 hello bytes, then silence
                         hello-silent     the hello byte is never answered
                         ping-bad-magic   second and later hellos on a connection carry a wrong magic
                         ping-silent      second and later hellos on a connection are never answered
                         command-silent   command texts are never answered
                         bad-echo         variable queries are answered with a short echo
  --empty-replies N    answer length 0 to the first N framed requests
  --wrong-length       camera frame replies carry length 31699
  --wrong-magic        camera frames carry a wrong magic
  --cut-reply K        send only the first K bytes of each framed reply
  --close-on C         close the telemetry connection when request C arrives ("$" or 0x24)

Command texts it acts on (any other text is accepted and ignored):
  PLAY:ACTION:WALK[.STYLE<s>]:<direction>:<mm>   walk; direction in degrees, positive to the left
  PLAY:ACTION:TURN[.STYLE<s>]:<degrees>          turn, positive to the left
  PLAY:ACTION:MOVE.HEAD.FAST:<pan>:<tilt>        point the head
  PLAY:ACTION:STOP_WALK, STAND, SIT, LIE         stop; change posture
  PLAY:ACTION:KICK:<direction>:<strength>        kick a ball close in front
  PLAY:ACTION:CONTACT.FRONT.HEAD[L|R]            push a ball close to the head
  KV_DEVCTL 1|2|3 <1-3>                          white balance, gain, shutter
  KV_DEVCTL 4 <0|1>                              both microphones, or one on both channels
  RUN, END                                       start or stop chasing the ball on its own
  SET <name> <value>, KV_DIM, KV_SETVARADDR      variables and telemetry arrays
  SIM:STEP:<ms>                                  move the clock on (with --still)
)";
}

} // namespace sim
