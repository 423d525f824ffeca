// SPDX-License-Identifier: MIT
// Parser of the R-CODE and extension texts the panels send, plus the simulator's own "SIM:STEP:<ms>",
// "SIM:FAULT:..." and "SIM:LINK:..." texts.
#include "sim/CommandText.h"

#include "sim/Protocol.h"

#include <charconv>
#include <optional>
#include <vector>

namespace sim {
namespace {

// Recognises a command text by its prefix or first word and turns it into one alternative of the
// Command variant. ParseCommand strips a known prefix and reads the rest on the spot or passes it
// to the parser of that family; texts without one end up in ParseWords. The parsers cut their text
// with Split and read numbers with ToInt, and what does not fit falls through to UnknownCommand
// instead of raising an error. Nothing is kept between calls.
constexpr std::string_view kPlayAction = "PLAY:ACTION:";
constexpr std::string_view kStep = "SIM:STEP:";
// One day, 86,400,000 ms, which still fits the int that ToInt returns.
constexpr std::int64_t kMaxStepMillis = 24LL * 3600 * 1000;
constexpr std::string_view kFault = "SIM:FAULT:";
constexpr std::string_view kLink = "SIM:LINK:";
constexpr std::string_view kOff = "OFF";

struct FaultRequestName {
    std::string_view name;
    std::uint8_t request;
};
constexpr FaultRequestName kFaultRequests[] = {
    {"frame", kCameraFrameRequest},
    {"map", kColorMapRequest},
    {"block", kTelemetryBlockRequest},
    {"audio", kAudioRequest},
};

struct ReplyFaultName {
    std::string_view name;
    ReplyFault fault;
};
constexpr ReplyFaultName kReplyFaults[] = {
    {"silent", ReplyFault::Silent},
    {"cut", ReplyFault::Cut},
    {"close", ReplyFault::Close},
    {"length-minus-one", ReplyFault::LengthMinusOne},
    {"length-zero", ReplyFault::LengthZero},
    {"length-one-more", ReplyFault::LengthOneMore},
    {"length-most", ReplyFault::LengthMost},
    {"bad-magic", ReplyFault::BadMagic},
};

// Succeeds only when the whole text is one decimal int: "-30" gives -30, while "", "12x", "+5", "
// 5" and numbers too large for an int give nothing.
std::optional<int> ToInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Splits on every separator, keeping empty fields, so that a trailing blank yields an empty last field.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    // The fields are views into text, so they must not outlive it. There is at least one, even for
    // empty text, which is why callers may read field 0 unchecked.
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t at = text.find(separator);
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return fields;
        text.remove_prefix(at + 1);
    }
}

// "WALK" gives style 0, "WALK.STYLE3" style 3; nothing for any other name.
std::optional<int> StyleOf(std::string_view action, std::string_view base) {
    if (action == base)
        return 0;
    std::string prefix = std::string(base) + ".STYLE";
    if (action.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    auto style = ToInt(action.substr(prefix.size()));
    if (!style || *style < 0)
        return std::nullopt;
    return style;
}

// Reads the action name and then nothing but ints, so "WALK.STYLE3:90:500" becomes WalkCommand{3,
// 90, 500}. A field that is no number makes the whole text unknown, including the empty one after
// the colon in "STAND:".
Command ParseAction(std::string_view text) {
    auto fields = Split(text, ':');
    std::string_view action = fields[0];
    std::vector<int> numbers;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        auto n = ToInt(fields[i]);
        if (!n)
            return UnknownCommand{};
        numbers.push_back(*n);
    }
    if (auto style = StyleOf(action, "WALK"); style && numbers.size() == 2)
        return WalkCommand{*style, numbers[0], numbers[1]};
    if (auto style = StyleOf(action, "TURN"); style && numbers.size() == 1)
        return TurnCommand{*style, numbers[0]};
    if (action == "MOVE.HEAD.FAST" && numbers.size() == 2)
        return HeadCommand{numbers[0], numbers[1]};
    if (action == "KICK" && numbers.size() == 2)
        return KickCommand{numbers[0], numbers[1]};
    // From here on the actions take no numbers; "SIT:1" or a WALK with a single number ends here.
    if (!numbers.empty())
        return UnknownCommand{};
    if (action == "STOP_WALK")
        return StopWalkCommand{};
    if (action == "STAND")
        return PostureCommand{Posture::Stand};
    if (action == "SIT")
        return PostureCommand{Posture::Sit};
    if (action == "LIE")
        return PostureCommand{Posture::Lie};
    if (action == "CONTACT.FRONT.HEAD")
        return HeadHitCommand{0};
    if (action == "CONTACT.FRONT.HEADL")
        return HeadHitCommand{1};
    if (action == "CONTACT.FRONT.HEADR")
        return HeadHitCommand{-1};
    return UnknownCommand{};
}

// Word counts are exact: "SET x 5 " splits into four words and is unknown. "SET  5" with two
// blanks does have three, the middle one empty, which the check on words[1] catches.
Command ParseWords(std::string_view text) {
    auto words = Split(text, ' ');
    std::string_view verb = words[0];
    if (verb == "KV_DEVCTL" && words.size() == 3) {
        auto device = ToInt(words[1]);
        auto value = ToInt(words[2]);
        if (device && value)
            return DeviceCommand{*device, *value};
    } else if (verb == "SET" && words.size() == 3 && !words[1].empty()) {
        if (auto value = ToInt(words[2]))
            return SetCommand{std::string(words[1]), *value};
    } else if (verb == "KV_DIM" && words.size() == 3) {
        if (auto bytes = ToInt(words[2]))
            return DimensionCommand{std::string(words[1]), *bytes};
    } else if (verb == "KV_SETVARADDR" && words.size() == 4) {
        if (auto element = ToInt(words[2]))
            return TieCommand{std::string(words[1]), *element, std::string(words[3])};
    }
    return UnknownCommand{};
}

// "<request>:<fault>" after the "SIM:FAULT:" prefix, or "OFF".
Command ParseFault(std::string_view text) {
    if (text == kOff)
        return FaultCommand{};
    const auto fields = Split(text, ':');
    if (fields.size() != 2)
        return UnknownCommand{};
    // Names must match exactly, case included: "map:cut" gives kColorMapRequest with
    // ReplyFault::Cut.
    for (const FaultRequestName& request : kFaultRequests)
        for (const ReplyFaultName& fault : kReplyFaults)
            if (fields[0] == request.name && fields[1] == fault.name)
                return FaultCommand{request.request, fault.fault};
    return UnknownCommand{};
}

// "<rate>:<ms>" after the "SIM:LINK:" prefix, or "OFF".
Command ParseLink(std::string_view text) {
    if (text == kOff)
        return LinkCommand{};
    const auto fields = Split(text, ':');
    if (fields.size() != 2)
        return UnknownCommand{};
    const auto rate = ToInt(fields[0]);
    const auto delay = ToInt(fields[1]);
    // Both limits are inclusive. "0:0" passes and gives the same all-zero pace as "OFF".
    if (!rate || !delay || *rate < 0 || *rate > kMaxLinkRate || *delay < 0 || *delay > kMaxLinkDelayMs)
        return UnknownCommand{};
    return LinkCommand{LinkPace{*rate, *delay}};
}

} // namespace

// The prefixes are tested before the plain words, and a text that has one is settled in that
// branch: a malformed "SIM:LINK:" text is unknown and does not go on to ParseWords.
Command ParseCommand(std::string_view text) {
    if (text.substr(0, sizeof kQueryPrefix - 1) == kQueryPrefix)
        return QueryCommand{std::string(text.substr(sizeof kQueryPrefix - 1))};
    if (text.substr(0, kPlayAction.size()) == kPlayAction)
        return ParseAction(text.substr(kPlayAction.size()));
    if (text.substr(0, kStep.size()) == kStep) {
        auto millis = ToInt(text.substr(kStep.size()));
        // "SIM:STEP:40" gives 40,000 microseconds. The value is widened before the multiplication
        // because a full day, 86,400,000,000, would overflow an int.
        if (millis && *millis >= 0 && *millis <= kMaxStepMillis)
            return StepCommand{static_cast<std::int64_t>(*millis) * 1000};
        return UnknownCommand{};
    }
    if (text.substr(0, kFault.size()) == kFault)
        return ParseFault(text.substr(kFault.size()));
    if (text.substr(0, kLink.size()) == kLink)
        return ParseLink(text.substr(kLink.size()));
    if (text == "RUN")
        return RunCommand{};
    if (text == "END")
        return EndCommand{};
    return ParseWords(text);
}

} // namespace sim
