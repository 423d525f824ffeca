// SPDX-License-Identifier: MIT
#include "app/AddressText.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One "%d": blanks, an optional sign, at least one digit. Kept modulo 2^32, so its low 8 bits are exact
// however long the number is.
bool ScanNumber(const char*& text, std::uint32_t& value) {
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return false;
    value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    if (negative)
        value = 0u - value;
    return true;
}

} // namespace

bool ParseAddress(const char* text, RobotAddress& address) {
    RobotAddress scanned{};
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        if (i > 0 && *text++ != '.')
            return false;
        std::uint32_t number;
        if (!ScanNumber(text, number))
            return false;
        scanned[i] = static_cast<std::uint8_t>(number);
    }
    address = scanned;
    return true;
}

std::string FormatAddress(const RobotAddress& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

bool ParseDottedQuad(std::string_view text, RobotAddress& address) {
    RobotAddress scanned{};
    const char* position = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        if (i > 0 && (position == end || *position++ != '.'))
            return false;
        unsigned value = 0;
        const auto [next, error] = std::from_chars(position, end, value);
        // from_chars takes no sign and no blanks, which is what is wanted here.
        if (error != std::errc() || next - position > 3 || value > 255)
            return false;
        scanned[i] = static_cast<std::uint8_t>(value);
        position = next;
    }
    if (position != end)
        return false;
    address = scanned;
    return true;
}
