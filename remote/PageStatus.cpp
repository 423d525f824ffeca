// SPDX-License-Identifier: MIT
#include "remote/PageStatus.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Our own labels only ("phone 1", "desktop"), but quoted safely whatever they hold.
void AppendString(std::string& json, std::string_view text) {
    json += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            json += ' ';
        } else {
            json += c;
        }
    }
    json += '"';
}

// The comma comes first, so the object must already hold a member; both builders open with "t" for
// that reason.
void AppendField(std::string& json, std::string_view name) {
    json += ',';
    AppendString(json, name);
    json += ':';
}

void AppendInt(std::string& json, std::string_view name, std::optional<int> value) {
    AppendField(json, name);
    // An unknown value is sent as null, so the key is present either way and 0 stays a real
    // reading.
    json += value ? std::to_string(*value) : "null";
}

} // namespace

std::string_view LinkStateName(LinkState link) {
    switch (link) {
    case LinkState::Live:
        return "Live";
    case LinkState::Waiting:
        return "Waiting";
    case LinkState::Lost:
        return "Lost";
    }
    // Reached only by a value outside the enum, which then reads as a lost link.
    return "Lost";
}

std::string PageStatusText(const PageStatus& status) {
    std::string json = "{\"t\":\"status\"";
    AppendInt(json, "battery", status.battery);
    AppendInt(json, "distance", status.distance);
    AppendField(json, "ball");
    // Three answers: null while unknown, otherwise true or false; the inner test reads the value
    // only when there is one.
    json += status.ball ? (*status.ball ? "true" : "false") : "null";
    AppendField(json, "link");
    AppendString(json, LinkStateName(status.link));
    AppendField(json, "fps");
    char rate[32];
    // A NaN or infinity would print as a word that JSON has no number for, so it is sent as 0.0.
    std::snprintf(rate, sizeof rate, "%.1f",
                  std::isfinite(status.picturesPerSecond) ? status.picturesPerSecond : 0.0);
    json += rate;
    AppendInt(json, "age", status.pictureAgeMs);
    AppendField(json, "driver");
    AppendString(json, status.driver);
    AppendField(json, "you");
    AppendString(json, status.you);
    AppendField(json, "panel");
    AppendString(json, status.panel);
    // For a single robot both keys are left out, not sent empty.
    if (!status.robots.empty()) {
        AppendInt(json, "robot", status.robot);
        AppendField(json, "robots");
        json += '[';
        for (std::size_t i = 0; i < status.robots.size(); ++i) {
            if (i > 0)
                json += ',';
            AppendString(json, status.robots[i]);
        }
        json += ']';
    }
    json += '}';
    return json;
}

std::string PageRefusalText(std::string_view control, std::string_view why) {
    std::string json = "{\"t\":\"refused\"";
    AppendField(json, "control");
    AppendString(json, control);
    AppendField(json, "why");
    AppendString(json, why);
    json += '}';
    return json;
}

std::vector<std::uint8_t> PictureMessage(std::uint32_t number, double decodedMs,
                                         std::span<const std::uint8_t> jpeg) {
    // The 13 header bytes are the kind at 0, the number at 1 to 4 and the time at 5 to 12.
    std::vector<std::uint8_t> message(kPictureHeaderSize + jpeg.size());
    message[0] = kPictureMessage;
    // Shifting fixes the byte order whatever the host's: number 258 is written as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        message[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    // The double's bit pattern is sent, not a rounded integer, so fractions of a millisecond
    // survive.
    const auto bits = std::bit_cast<std::uint64_t>(decodedMs);
    for (int i = 0; i < 8; ++i)
        message[5 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!jpeg.empty())
        std::memcpy(message.data() + kPictureHeaderSize, jpeg.data(), jpeg.size());
    return message;
}
