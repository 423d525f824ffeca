// SPDX-License-Identifier: MIT
// The simulator's command line as one table that both the parser and --help read: an option is one row.
// Every number is range-checked and every unknown word refused.
#include "sim/Options.h"

#include "sim/LinkPace.h"
#include "sim/Protocol.h"
#include "sim/Variables.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <variant>

namespace sim {
namespace {

// Turns the command-line words into a SimOptions and writes the help text from the same rows.
// ParseOptions looks an option word up in kOptions, and the row's kind decides whether it ends the
// parse, sets a bool or sends the next word to Store, which checks it and writes through the row's
// member pointer. The first refused word stops the parse with an error. HelpText walks the same
// table section by section, so an option's flag, limits and help stand in one place; the command
// texts at its end are written by hand.
struct FaultRow {
    std::string_view name;
    Fault fault;
    std::string_view help;
};

constexpr FaultRow kFaults[] = {
    {"no-telemetry", Fault::NoTelemetry, "the telemetry port is not opened"},
    {"no-command", Fault::NoCommand, "the command port is not opened"},
    {"hello-bad-magic", Fault::HelloBadMagic, "hello replies carry a wrong magic"},
    {"hello-short", Fault::HelloShort, "10 of the 12 hello bytes, then silence"},
    {"hello-silent", Fault::HelloSilent, "the hello byte is never answered"},
    {"ping-bad-magic", Fault::PingBadMagic, "second and later hellos on a connection carry a wrong magic"},
    {"ping-silent", Fault::PingSilent, "second and later hellos on a connection are never answered"},
    {"command-silent", Fault::CommandSilent, "command texts are never answered"},
    {"bad-echo", Fault::BadEcho, "variable queries are answered with a short echo"},
};

// How an option's value is read; each kind stores into one type of field.
enum class Kind {
    Help,        // no value, no field: the program shows its help and ends
    Version,     // no value, no field: the program shows its version and ends
    Switch,      // no value; sets a bool
    SwitchFile,  // sets a bool; a word after it that is not an option is the session file (--replay's)
    Number,      // a whole number in the row's range, decimal or 0x hexadecimal; an int or optional int
    Text,        // a non-empty word, a file or folder name; a string
    Loopback,    // 127.x.y.z; the address
    Variable,    // NAME=VALUE; the fixed variables
    FaultName,   // a name of kFaults; the fault list
    RequestByte, // one character ("$") or a number 0 to 255 ("0x24", "36"); an optional int
};

using Field =
    std::variant<std::monostate, bool SimOptions::*, int SimOptions::*, std::optional<int> SimOptions::*,
                 std::string SimOptions::*, std::array<std::uint8_t, 4> SimOptions::*,
                 std::map<std::string, int> SimOptions::*, std::vector<Fault> SimOptions::*>;

// Groups the rows under the headings of the help text; parsing does not look at it. HelpText names
// the sections one by one, so a new one needs a call there.
enum class Section { General, Faults, Link };

// Both ends are allowed values. Store applies the range to Number and Variable rows; for other
// kinds it has no effect, which is why those carry kNoRange.
struct Range {
    int low = 0, high = 0;
};

constexpr int kIntMax = 0x7fffffff;
constexpr Range kNoRange = {};
constexpr Range kByte = {0, 255};
// Symmetric, so -2147483648 is refused although an int could hold it.
constexpr Range kAnyInt = {-kIntMax, kIntMax};
constexpr Range kCount = {0, kIntMax};
// This limit and the next are also the ones ParseLink checks, so the options and the SIM:LINK text
// accept the same values. The refusal texts in the table repeat the numbers by hand and must
// follow a change.
constexpr Range kLinkRate = {0, kMaxLinkRate};
constexpr Range kLinkDelay = {0, kMaxLinkDelayMs};
constexpr Range kTeamRobot = {1, 4};
constexpr std::string_view kNeedsByte = "needs a number 0 to 255";

// Kind, range and field work together: the kind picks the reader in Store, the range limits what
// it accepts and the field says which SimOptions member receives it. Rows whose kind takes no
// value leave refusal empty, since nothing can be refused.
struct OptionRow {
    std::string_view flag; // with its value's name as --help shows it: "--log FILE"
    Kind kind;
    Range range;
    Field field;
    std::string_view refusal; // why a missing or bad value is refused
    std::string_view help;
    Section section = Section::General;
};

// The order of the rows within a section is their order in the help text. Flags must differ up to
// the first blank, because the lookup takes the first row that matches.
constexpr OptionRow kOptions[] = {
    {"--address A", Kind::Loopback, kNoRange, &SimOptions::address, "needs a loopback address 127.x.y.z",
     "loopback address to listen on, 127.x.y.z"},
    {"--hello-major N", Kind::Number, kByte, &SimOptions::helloMajor, kNeedsByte,
     "hello reply major version"},
    {"--hello-minor N", Kind::Number, kByte, &SimOptions::helloMinor, kNeedsByte,
     "hello reply minor version"},
    {"--stick-kind N", Kind::Number, kByte, &SimOptions::stickKind, kNeedsByte, "hello reply stick kind"},
    {"--var NAME=VALUE", Kind::Variable, kAnyInt, &SimOptions::fixedVariables, "needs NAME=VALUE",
     "fix a robot variable, repeatable"},
    {"--log FILE", Kind::Text, kNoRange, &SimOptions::logPath, "needs a file name",
     "append each connection (peer address:port), hang-up and command text, tagged"},
    {"--still", Kind::Switch, kNoRange, &SimOptions::still, "",
     "freeze the clock; only the command \"SIM:STEP:<ms>\" moves time on"},
    {"--test-card", Kind::Switch, kNoRange, &SimOptions::testCard, "",
     "show a test card instead of the room"},
    {"--dump-frames DIR", Kind::Text, kNoRange, &SimOptions::dumpFramesDir, "needs a folder",
     "write the picture of every served camera frame as DIR/frame-NNNNNN.ppm"},
    {"--replay FILE", Kind::Text, kNoRange, &SimOptions::replayFile, "needs a session file",
     "answer as the recorded session FILE did, at its pace"},
    {"--replay-speed X", Kind::Text, kNoRange, &SimOptions::replaySpeed, "needs a speed",
     "with --replay: play the session X times as fast (above 0, at most 1000)"},
    {"--replay-robot N", Kind::Number, kTeamRobot, &SimOptions::replayRobot, "needs a robot number 1 to 4",
     "with --replay of a team's session: serve robot N's part"},
    {"--replay-loop", Kind::Switch, kNoRange, &SimOptions::replayLoop, "",
     "with --replay: start the session again when it ends"},
    {"--info [FILE]", Kind::SwitchFile, kNoRange, &SimOptions::info, "",
     "print the session's (FILE's or --replay's) duration, channels, counts and metadata, and exit"},
    {"--help", Kind::Help, kNoRange, {}, "", "show this text"},
    {"--version", Kind::Version, kNoRange, {}, "", "show the version"},

    {"--fault NAME", Kind::FaultName, kNoRange, &SimOptions::faults, "unknown fault (see --help)",
     "repeatable; NAME is one of", Section::Faults},
    {"--empty-replies N", Kind::Number, kCount, &SimOptions::emptyReplies, "needs a count",
     "answer length 0 to the first N framed requests", Section::Faults},
    {"--wrong-length", Kind::Switch, kNoRange, &SimOptions::wrongLength, "",
     "camera frame replies carry a length one byte short", Section::Faults},
    {"--wrong-magic", Kind::Switch, kNoRange, &SimOptions::wrongMagic, "",
     "camera frames carry a wrong magic", Section::Faults},
    {"--cut-reply K", Kind::Number, kCount, &SimOptions::cutReply, "needs a byte count",
     "send only the first K bytes of each framed reply", Section::Faults},
    {"--close-on C", Kind::RequestByte, kNoRange, &SimOptions::closeOnByte,
     "needs a request character or byte value",
     "close the telemetry connection when request C arrives (\"$\" or 0x24)", Section::Faults},

    {"--link-rate N", Kind::Number, kLinkRate, &SimOptions::linkRate, "needs a rate 0 to 1000000",
     "pace telemetry replies to N kilobytes a second, 1 KB = 1000 bytes; 0 for no limit", Section::Link},
    {"--link-delay MS", Kind::Number, kLinkDelay, &SimOptions::linkDelay, "needs milliseconds 0 to 60000",
     "start each telemetry reply MS milliseconds after its request", Section::Link},
};

// Each kind with the field type it stores into, so that a row cannot name the wrong field.
constexpr bool FieldFitsKind(const OptionRow& row) {
    // There is no default branch: a Kind added without a case here reaches the false at the end,
    // and the static_assert below then stops the build as soon as a row uses it.
    switch (row.kind) {
    case Kind::Help:
    case Kind::Version:
        return std::holds_alternative<std::monostate>(row.field);
    case Kind::Switch:
    case Kind::SwitchFile:
        return std::holds_alternative<bool SimOptions::*>(row.field);
    case Kind::Number:
        return std::holds_alternative<int SimOptions::*>(row.field) ||
               std::holds_alternative<std::optional<int> SimOptions::*>(row.field);
    case Kind::Text:
        return std::holds_alternative<std::string SimOptions::*>(row.field);
    case Kind::Loopback:
        return std::holds_alternative<std::array<std::uint8_t, 4> SimOptions::*>(row.field);
    case Kind::Variable:
        return std::holds_alternative<std::map<std::string, int> SimOptions::*>(row.field);
    case Kind::FaultName:
        return std::holds_alternative<std::vector<Fault> SimOptions::*>(row.field);
    case Kind::RequestByte:
        return std::holds_alternative<std::optional<int> SimOptions::*>(row.field);
    }
    return false;
}
// Store and ParseOptions call std::get on the field without a test; this check at compile time is
// what keeps them from throwing std::bad_variant_access.
static_assert(std::all_of(std::begin(kOptions), std::end(kOptions), FieldFitsKind));

// "--log FILE" gives "--log". Without a blank, as in "--still", find returns npos and substr keeps
// the whole flag.
std::string_view FlagOf(const OptionRow& row) {
    return row.flag.substr(0, row.flag.find(' '));
}

// Reads one whole number between low and high, both included, and gives nothing for empty text,
// characters left over, overflow or a value out of range. "0x24" gives 36, and so does "36".
std::optional<int> ParseInt(std::string_view text, int low, int high) {
    int base = 10;
    // from_chars does not understand the prefix itself, so it is cut off. A bare "0x" is too short
    // for this branch, is read as decimal and fails at the x.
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
        // A leading zero is refused in a longer octet. That rules out "010", which some parsers
        // read as octal, and the hexadecimal form ParseInt would accept. A single "0" has dot at 1
        // and passes.
        if (!value || (dot > 1 && text[0] == '0'))
            return std::nullopt;
        octets[i] = static_cast<std::uint8_t>(*value);
        // In the last round dot is the size of the text, and removing dot + 1 characters would go
        // past its end.
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    if (octets[0] != 127)
        return std::nullopt;
    return octets;
}

std::optional<int> ParseRequestByte(std::string_view text) {
    // One character stands for its own code even when it is a digit: "7" gives 55, and the value 7
    // has to be written "0x7". The unsigned char cast keeps codes above 127 from turning negative.
    if (text.size() == 1)
        return static_cast<unsigned char>(text[0]);
    return ParseInt(text, 0, 255);
}

// Reads the value into the row's field; an error text when it is refused.
std::optional<std::string> Store(const OptionRow& row, std::string_view value, SimOptions& options) {
    const std::string refused(row.refusal);
    switch (row.kind) {
    case Kind::Help:
    case Kind::Version:
    case Kind::Switch:
    case Kind::SwitchFile:
        break;
    case Kind::Number: {
        const auto number = ParseInt(value, row.range.low, row.range.high);
        if (!number)
            return refused;
        if (auto* plain = std::get_if<int SimOptions::*>(&row.field))
            options.*(*plain) = *number;
        else
            options.*std::get<std::optional<int> SimOptions::*>(row.field) = *number;
        break;
    }
    case Kind::Text:
        if (value.empty())
            return refused;
        options.*std::get<std::string SimOptions::*>(row.field) = std::string(value);
        break;
    case Kind::Loopback: {
        const auto octets = ParseLoopback(value);
        if (!octets)
            return refused;
        options.*std::get<std::array<std::uint8_t, 4> SimOptions::*>(row.field) = *octets;
        break;
    }
    case Kind::Variable: {
        const std::size_t eq = value.find('=');
        // The name ends at the first '=' and must not be empty, so "=5" is refused. "A=B=3" leaves
        // "B=3" as the number and is refused below. When a name is given twice, the later value
        // replaces the earlier one.
        if (eq == std::string_view::npos || eq == 0)
            return refused;
        const auto number = ParseInt(value.substr(eq + 1), row.range.low, row.range.high);
        if (!number)
            return "needs a whole number after '='";
        (options.*std::get<std::map<std::string, int> SimOptions::*>(
                      row.field))[std::string(value.substr(0, eq))] = *number;
        break;
    }
    case Kind::FaultName: {
        const auto* found = std::find_if(std::begin(kFaults), std::end(kFaults),
                                         [&](const FaultRow& fault) { return fault.name == value; });
        if (found == std::end(kFaults))
            return refused;
        (options.*std::get<std::vector<Fault> SimOptions::*>(row.field)).push_back(found->fault);
        break;
    }
    case Kind::RequestByte: {
        const auto byte = ParseRequestByte(value);
        if (!byte)
            return refused;
        options.*std::get<std::optional<int> SimOptions::*>(row.field) = *byte;
        break;
    }
    }
    return std::nullopt;
}

constexpr std::size_t kHelpColumn = 23;
constexpr std::size_t kFaultHelpColumn = 42;

// Fills the line with blanks up to column before the help: "hello-bad-magic" indented by 25 makes
// 40 characters and is filled to 42. A left part that reaches past the column still gets one
// blank.
void AppendHelpLine(std::string& text, std::size_t indent, std::string_view left, std::size_t column,
                    std::string_view help) {
    std::string line(indent, ' ');
    line += left;
    line.resize(std::max(column, line.size() + 1), ' ');
    text += line;
    text += help;
    text += '\n';
}

// The value an option has when it is not given, as --help shows it; empty for none.
std::string DefaultText(const OptionRow& row) {
    // The defaults are read from a fresh SimOptions, so the help follows the initial values in the
    // class. Number rows with an optional field show none.
    const SimOptions defaults;
    if (row.kind == Kind::Number)
        if (auto* plain = std::get_if<int SimOptions::*>(&row.field))
            return std::to_string(defaults.*(*plain));
    if (row.kind == Kind::Loopback)
        return defaults.AddressText();
    if (row.kind == Kind::Variable)
        return "KV_Version=" + std::to_string(kDefaultRobotVersion) +
               ", AiboType=" + std::to_string(kDefaultAiboType);
    return "";
}

void AppendSection(std::string& text, Section section) {
    for (const OptionRow& row : kOptions) {
        if (row.section != section)
            continue;
        const std::string defaultText = DefaultText(row);
        AppendHelpLine(text, 2, row.flag, kHelpColumn,
                       defaultText.empty() ? std::string(row.help)
                                           : std::string(row.help) + " (default " + defaultText + ")");
        if (row.kind == Kind::FaultName)
            for (const FaultRow& fault : kFaults)
                AppendHelpLine(text, kHelpColumn + 2, fault.name, kFaultHelpColumn, fault.help);
    }
}

// Maintained by hand: a text added to ParseCommand appears in the help only when it is written
// here too. The raw string begins with a line break, which leaves a blank line after the last
// option.
constexpr std::string_view kCommandTexts = R"(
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
  SIM:FAULT:<request>:<fault>                    from now on, break every reply to one request:
                                                   <request> frame, map, block or audio;
                                                   <fault>   silent (no reply), cut (half a reply, then
                                                   nothing), close (half a reply, then the connection is
                                                   closed), length-minus-one, length-zero,
                                                   length-one-more (and one byte more), length-most
                                                   (2^31-1), bad-magic (a wrong camera frame magic)
  SIM:FAULT:OFF                                  switch every such fault off
  SIM:LINK:<rate>:<ms>                           pace telemetry replies from now on, as --link-rate and
                                                   --link-delay do
  SIM:LINK:OFF                                   telemetry replies at full speed again
)";

} // namespace

bool SimOptions::Has(Fault fault) const {
    return std::find(faults.begin(), faults.end(), fault) != faults.end();
}

std::string SimOptions::AddressText() const {
    // to_string takes the octets as int, so they print as numbers and not as characters.
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
           "." + std::to_string(address[3]);
}

// Reads the words from left to right into a local SimOptions, which goes into the result only when
// the last word has been accepted. On an error, --help or --version the result keeps the options
// it was built with. Since --help and --version end the parse, words after them are not checked:
// "--help --nonsense" shows the help, the reverse order gives an error.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto* row =
            std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& option) {
                // The whole word must equal the flag, so "--log=FILE" is unknown; the value is a
                // word of its own.
                return FlagOf(option) == arg || (option.kind == Kind::Help && arg == "-h");
            });
        if (row == std::end(kOptions)) {
            result.error = arg + ": unknown option (see --help)";
            return result;
        }
        if (row->kind == Kind::Help) {
            result.showHelp = true;
            return result;
        }
        if (row->kind == Kind::Version) {
            result.showVersion = true;
            return result;
        }
        if (row->kind == Kind::Switch || row->kind == Kind::SwitchFile) {
            options.*std::get<bool SimOptions::*>(row->field) = true;
            // The file is optional, so the next word is taken only if it does not look like an
            // option: "--info --still" leaves --still for the next round.
            if (row->kind == Kind::SwitchFile && i + 1 < args.size() && !args[i + 1].starts_with('-')) {
                // The file shares replayFile with --replay, so a name already stored by an earlier
                // option would be lost.
                if (!options.replayFile.empty()) {
                    result.error = arg + ": one session file only";
                    return result;
                }
                options.replayFile = args[++i];
            }
            continue;
        }
        // ++i moves past the value so that the loop does not take it for an option. A flag at the
        // very end has no value and gets its row's refusal.
        const std::optional<std::string> error =
            i + 1 < args.size() ? Store(*row, args[++i], options) : std::string(row->refusal);
        if (error) {
            result.error = arg + ": " + *error;
            return result;
        }
    }
    result.options = std::move(options);
    return result;
}

// The ports come from the protocol constants, so the usage text follows them.
std::string HelpText() {
    std::string text = "Usage: velkaro-sim [options]\nA stand-in robot: serves the telemetry port " +
                       std::to_string(kTelemetryPort) + " and the command port " +
                       std::to_string(kCommandPort) + " on one loopback address.\n\n";
    AppendSection(text, Section::General);
    text += "\nFaults, to reproduce a misbehaving robot:\n";
    AppendSection(text, Section::Faults);
    text += "\nA slow link, as a wireless one in a busy hall:\n";
    AppendSection(text, Section::Link);
    text += kCommandTexts;
    return text;
}

} // namespace sim
