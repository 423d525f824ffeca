// SPDX-License-Identifier: MIT
// What the desktop tells the page as text: the status line's fields and who drives, as one JSON object.
// Pictures and sound go as binary messages, each behind a one-byte kind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class LinkState : std::uint8_t { Live, Waiting, Lost };

struct PageStatus {
    std::optional<int> battery;  // percent
    std::optional<int> distance; // millimetres
    std::optional<bool> ball;
    LinkState link = LinkState::Waiting;
    double picturesPerSecond = 0;
    std::optional<int> pictureAgeMs;
    std::string driver; // "phone 2", "desktop", "pad"; empty while nobody drives
    std::string you;    // "phone 1"
    std::string panel;  // "simple", "soccer", "complex": kicks only for "soccer"
    // With more than one robot served: the names to choose from ("2  10.0.0.6") and the phone's own, from 1.
    // Left empty for one robot, whose page shows no choice.
    std::vector<std::string> robots;
    int robot = 0;
};

std::string_view LinkStateName(LinkState link);
std::string PageStatusText(const PageStatus& status);
// A press the desktop did not act on: the control's name and why ("desktop drives", "too fast").
std::string PageRefusalText(std::string_view control, std::string_view why);

inline constexpr std::uint8_t kPictureMessage = 'P';
inline constexpr std::uint8_t kSoundMessage = 'S';
inline constexpr std::size_t kPictureHeaderSize = 13;

// kPictureMessage, the picture's number (32 bits) and its decoding time in milliseconds since 1970
// (a double, so that the page's clock compares with it), little-endian, then the JPEG.
std::vector<std::uint8_t> PictureMessage(std::uint32_t number, double decodedMs,
                                         std::span<const std::uint8_t> jpeg);
