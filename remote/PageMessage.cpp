// SPDX-License-Identifier: MIT
#include "remote/PageMessage.h"

#include <charconv>

namespace {

// Turns one text message from the page into a PageMessage, or into nothing when any part is off.
// ParsePageMessage cuts the text at its first space into verb and word, then checks the word as
// the verb demands: WithWalk for holding a walk, ParseNumber for a picture number, direct tests
// for the rest. No state is kept between messages, so an "up" without its "down" still parses.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Ten digits can exceed 32 bits: "4294967295" passes, while "4294967296" makes from_chars
    // report an error and is refused.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<PageMessage> WithWalk(PageMessage::Kind kind, std::string_view name) {
    const auto control = FindPhoneControl(name);
    if (!control || control->kind != PhoneControl::Kind::Walk)
        return std::nullopt;
    return PageMessage{kind, *control, 0};
}

} // namespace

std::optional<PageMessage> ParsePageMessage(std::string_view text) {
    if (text.size() > kPageMessageBytes)
        return std::nullopt;
    const std::size_t space = text.find(' ');
    const std::string_view verb = text.substr(0, space);
    const std::string_view word =
        space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // Kept apart from an empty word: "leave " has a space, so it counts as having a word and is
    // refused, unlike "leave".
    const bool hasWord = space != std::string_view::npos;
    if (hasWord && word.find(' ') != std::string_view::npos)
        return std::nullopt;
    if (verb == "leave")
        return hasWord ? std::nullopt : std::optional<PageMessage>(PageMessage{});
    if (!hasWord)
        return std::nullopt;
    if (verb == "down")
        return WithWalk(PageMessage::Kind::Down, word);
    if (verb == "held")
        return WithWalk(PageMessage::Kind::Held, word);
    if (verb == "up")
        return WithWalk(PageMessage::Kind::Up, word);
    if (verb == "tap") {
        const auto control = FindPhoneControl(word);
        // Walks are refused here and everything else in WithWalk, so a control answers either to
        // holding or to tapping.
        if (!control || control->kind == PhoneControl::Kind::Walk)
            return std::nullopt;
        return PageMessage{PageMessage::Kind::Tap, *control, 0};
    }
    if (verb == "shown") {
        const auto number = ParseNumber(word);
        return number ? std::optional<PageMessage>(PageMessage{PageMessage::Kind::Shown, {}, *number})
                      : std::nullopt;
    }
    if (verb == "listen" && (word == "0" || word == "1"))
        return PageMessage{PageMessage::Kind::Listen, {}, word == "1" ? 1u : 0u};
    // One digit, no sign, no leading zero.
    if (verb == "robot" && word.size() == 1 && word[0] >= '1' && word[0] < '1' + kMostServedRobots)
        return PageMessage{PageMessage::Kind::Robot, {}, static_cast<std::uint32_t>(word[0] - '0')};
    return std::nullopt;
}
