// SPDX-License-Identifier: MIT
// Dialog templates as data: the window's caption, size and style, and its controls in template order
// (which is also the tab order). Sizes are in dialog units of the templates' 8-point font.
#pragma once

#include "platform/WinTypes.h"

#include <span>
#include <string_view>

enum class ControlKind {
    PushButton,
    DefPushButton,
    PushLikeRadio,
    CheckBox,
    Edit,
    Label,       // left-aligned static text
    SunkenLabel, // static text with a sunken edge; views take these over
    GroupBox,
    EtchedFrame,
    DropDownList,
    TextPane,    // read-only lines of text in a fixed-width font, scrolled, selectable; not in templates
    WrappedText, // read-only text wrapped anywhere, selectable (an address to read or copy); not in templates
};

// Control style bits.
inline constexpr unsigned kTabStop = 1u << 0;
inline constexpr unsigned kStartsGroup = 1u << 1;
inline constexpr unsigned kDisabled = 1u << 2;
inline constexpr unsigned kBorder = 1u << 3;
inline constexpr unsigned kAutoHScroll = 1u << 4;
inline constexpr unsigned kVScroll = 1u << 5;
inline constexpr unsigned kNotify = 1u << 6; // a static that tells its dialog of double-clicks (STN_DBLCLK)

// Dialog style bits.
inline constexpr unsigned kCaption = 1u << 0;
inline constexpr unsigned kSystemMenu = 1u << 1; // brings the close box
inline constexpr unsigned kModalFrame = 1u << 2;
inline constexpr unsigned kThinBorder = 1u << 3;
inline constexpr unsigned kVisible = 1u << 4;

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view caption;
    int x, y, cx, cy;
    unsigned style = 0;
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int cx, cy;
    unsigned style;
    std::string_view fontName;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

// Dialog units to pixels with the template font's base units, 6 x 13 at 96 dpi.
constexpr int DialogUnitsToPixelsX(int units) {
    return units * 6 / 4;
}
constexpr int DialogUnitsToPixelsY(int units) {
    return units * 13 / 8;
}
