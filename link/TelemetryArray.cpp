// SPDX-License-Identifier: MIT
// Defines a telemetry array on the robot: its name, its size, and the variable behind each 2-byte element.
#include "link/LinkSocket.h"

#include "platform/FixedText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Ties the elements of a robot-side array to named variables, one text command at a time. SET and
// KV_DIM go out before the loop, which cuts one name per element from the list; a failed send or a
// missing name ends it with false, leaving the commands already sent in place.
constexpr int kVariableNameSize = 32;

} // namespace

bool CLinkSocket::SetupTelemetryArray(int index, const char* names, int bytes) {
    // An odd size loses its last byte here and in KV_DIM: 13 bytes give 6 elements and a size of
    // 12.
    const int elements = bytes / 2;
    std::array<char, kQueryTextSize> arrayName;
    std::array<char, kQueryTextSize> text;
    FormatText(arrayName, "%s%d", kTelemetryArrayPrefix, index);

    FormatText(text, "SET %s %d", arrayName.data(), index);
    if (!SendText(text.data()))
        return false;
    FormatText(text, "KV_DIM %s %d", arrayName.data(), bytes & ~1);
    if (!SendText(text.data()))
        return false;

    const char* rest = names;
    for (int i = 0; i < elements; ++i) {
        // Too few names fail here; names beyond the last element are ignored.
        if (rest == nullptr || *rest == '\0')
            return false;
        const char* separator = std::strchr(rest, ';');
        const std::size_t length =
            separator != nullptr ? static_cast<std::size_t>(separator - rest) : std::strlen(rest);
        // At most 31 characters of a name are kept, plus the closing zero.
        std::array<char, kVariableNameSize> name;
        FormatText(name, "%.*s", static_cast<int>(std::min(length, name.size() - 1)), rest);
        // From "Wait;Batt_Rest" the first pass takes 4 characters and moves to "Batt_Rest"; after
        // the last name rest points at the closing zero.
        rest = separator != nullptr ? separator + 1 : rest + length;

        FormatText(text, "%s %s %d %s", kSetVariableAddressVerb, arrayName.data(), i, name.data());
        if (!SendText(text.data()))
            return false;
        Drain();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    Drain();
    return true;
}
