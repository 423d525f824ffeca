// SPDX-License-Identifier: MIT
// Fuzzes the page's messages: any bytes. Aborts when a message is taken that is not a known verb with a known
// control or a number, when anything but a walk is held, or when a robot is chosen outside the team's bound.
#include "remote/PageMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto message = ParsePageMessage(input);
    if (!message)
        return 0;
    Check(input.size() <= kPageMessageBytes);
    const std::string_view word = input.substr(input.find(' ') + 1);
    switch (message->kind) {
    case PageMessage::Kind::Down:
    case PageMessage::Kind::Held:
    case PageMessage::Kind::Up:
        Check(FindPhoneControl(word) && message->control.kind == PhoneControl::Kind::Walk);
        break;
    case PageMessage::Kind::Tap:
        Check(FindPhoneControl(word) && message->control.kind != PhoneControl::Kind::Walk);
        break;
    case PageMessage::Kind::Leave:
        Check(input == "leave");
        break;
    case PageMessage::Kind::Shown:
        Check(std::to_string(message->number) == word || word.front() == '0');
        break;
    case PageMessage::Kind::Listen:
        Check(message->number <= 1);
        break;
    case PageMessage::Kind::Robot:
        Check(message->number >= 1 && message->number <= kMostServedRobots &&
              std::to_string(message->number) == word);
        break;
    }
    return 0;
}
