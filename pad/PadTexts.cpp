// SPDX-License-Identifier: MIT
#include "pad/PadTexts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Rows are indexed by the value of PadFamily and columns follow the field order of PadLabels, so a
// change to either order must be made here too. Labels go by place: the south button is A, Cross
// or B.
constexpr std::array<PadLabels, 3> kLabels = {{
    {"LB", "A", "X", "Y", "B", "LT", "RT"},
    {"L1", "Cross", "Square", "Triangle", "Circle", "L2", "R2"},
    {"L", "B", "Y", "X", "A", "ZL", "ZR"},
}};

constexpr std::string_view kUnnamedPad = "Game controller";
constexpr std::string_view kStatusPrefix = "Pad: ";
constexpr std::string_view kHoldToDrive = " \u2014 hold %s to drive";
constexpr std::string_view kCentreToDrive = " \u2014 centre the stick to drive";
constexpr std::string_view kDriving = " \u2014 driving";
// The letters are the keys PadTooltipText looks up, and case counts: %e is the enable button, %E
// the east one.
constexpr std::string_view kControls =
    "Hold %e to drive: the left stick walks and turns, %w Stand, %n Sit, %E Lie, %l and %r kick (Soccer "
    "panel), the d-pad moves the head (Complex panel). %s stops at any time.";
constexpr std::string_view kNoPad = "No game controller connected";
constexpr std::string_view kNoNamedPad = "No game controller named \"%s\" connected";
constexpr std::string_view kPadFailed = "Game controllers unavailable: %s";
constexpr std::size_t kWhySize = 200;

// The text with each %x replaced by what fill gives for x.
template <typename Fill> std::string Expand(std::string_view pattern, Fill fill) {
    // One pass over the pattern: a % inside a filled-in value is not expanded again, so a device
    // name may hold one. A lone % at the end is copied as it is.
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size())
            text += fill(pattern[++i]);
        else
            text += pattern[i];
    }
    return text;
}

std::string WithOne(std::string_view pattern, std::string_view value) {
    // The letter is ignored, so each placeholder in the pattern gets the same value.
    return Expand(pattern, [value](char) { return value; });
}

// Cut to at most size bytes, not inside a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t size) {
    if (text.size() <= size)
        return text;
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: with size 64 and a three-byte character at bytes
    // 63 to 65, the cut ends at 63 and the whole character goes.
    std::size_t cut = size;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

char Lower(char c) {
    // std::tolower is undefined for negative values, which bytes from 0x80 up would be where char
    // is signed.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

const PadLabels& LabelsOf(PadFamily family) {
    return kLabels[static_cast<std::size_t>(family)];
}

std::string CleanPadName(std::string_view name) {
    std::string clean(CutUtf8(name, kPadNameSize));
    // The cast keeps bytes from 0x80 up out of the control range where char is signed, so UTF-8
    // characters stay whole.
    std::replace_if(
        clean.begin(), clean.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; },
        ' ');
    // Trimming comes after the replacement, so tabs and line ends at either side go too: "\tPad\n"
    // becomes " Pad " and then "Pad". An empty or blank name finds no first character.
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string(kUnnamedPad);
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

bool PadNameMatches(std::string_view name, std::string_view wanted) {
    // Needed for a pad without a name: searching an empty name for an empty text returns its end,
    // which would read as no match.
    if (wanted.empty())
        return true;
    return std::search(name.begin(), name.end(), wanted.begin(), wanted.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); }) != name.end();
}

std::string PadStatusText(std::string_view name, PadFamily family, PadState state) {
    std::string text = std::string(kStatusPrefix) + std::string(name);
    switch (state) {
    case PadState::Waiting:
        return text + WithOne(kHoldToDrive, LabelsOf(family).enable);
    case PadState::Centring:
        return text + std::string(kCentreToDrive);
    case PadState::Driving:
        return text + std::string(kDriving);
    }
    return text;
}

std::string PadTooltipText(PadFamily family) {
    const PadLabels& labels = LabelsOf(family);
    // The views point into kLabels, which lives as long as the program. An unknown letter leaves
    // nothing in the text.
    return Expand(kControls, [&labels](char key) -> std::string_view {
        switch (key) {
        case 'e':
            return labels.enable;
        case 'w':
            return labels.west;
        case 'n':
            return labels.north;
        case 'E':
            return labels.east;
        case 'l':
            return labels.leftTrigger;
        case 'r':
            return labels.rightTrigger;
        case 's':
            return labels.south;
        default:
            return {};
        }
    });
}

std::string NoPadTooltipText(std::string_view wanted) {
    if (wanted.empty())
        return std::string(kNoPad);
    return WithOne(kNoNamedPad, CleanPadName(wanted));
}

std::string PadFailedTooltipText(std::string_view why) {
    return WithOne(kPadFailed, CutUtf8(why, kWhySize));
}
