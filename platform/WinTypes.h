// SPDX-License-Identifier: MIT
// The few value types, message numbers and identifiers that the window layer shares with its users.
#pragma once

#include <cstdint>

class QWidget;

using HWND = QWidget*;
using COLORREF = std::uint32_t; // 0x00BBGGRR
using LRESULT = std::intptr_t;

struct IconHandle;
using HICON = const IconHandle*;

constexpr COLORREF RGB(int red, int green, int blue) {
    return static_cast<COLORREF>(red & 0xFF) | static_cast<COLORREF>(green & 0xFF) << 8 |
           static_cast<COLORREF>(blue & 0xFF) << 16;
}
constexpr int GetRValue(COLORREF colour) {
    return static_cast<int>(colour & 0xFF);
}
constexpr int GetGValue(COLORREF colour) {
    return static_cast<int>((colour >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF colour) {
    return static_cast<int>((colour >> 16) & 0xFF);
}

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    friend constexpr bool operator==(const CRect&, const CRect&) = default;
};

// Window messages the layer delivers, numbered as the original platform numbers them.
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_ACTIVATE = 0x0006; // id: WA_ACTIVE or WA_INACTIVE
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_ICONERASEBKGND = 0x0027;
inline constexpr unsigned WM_QUERYDRAGICON = 0x0037;
inline constexpr unsigned WM_SETICON = 0x0080;
inline constexpr unsigned WM_COMMAND = 0x0111;
inline constexpr unsigned WM_TIMER = 0x0113;
// Key messages: id is the virtual-key code, code holds the kKey flags below. A window sees them first in
// PreTranslateMessage, wherever the focus is inside it.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
// A press of the left mouse button on a window's own area (not on a control): param holds x in its low 16
// bits and y in the next 16, client pixels.
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr int PointX(std::intptr_t param) {
    return static_cast<int>(param & 0xFFFF);
}
constexpr int PointY(std::intptr_t param) {
    return static_cast<int>((param >> 16) & 0xFFFF);
}
constexpr std::intptr_t MakePointParam(int x, int y) {
    return static_cast<std::intptr_t>(x & 0xFFFF) | static_cast<std::intptr_t>(y & 0xFFFF) << 16;
}

inline constexpr int WA_INACTIVE = 0;
inline constexpr int WA_ACTIVE = 1;

// The layer's key flags: the keyboard's own repeat of a held key, and the modifiers held with it.
inline constexpr int kKeyAutoRepeat = 1;
inline constexpr int kKeyControl = 2;
inline constexpr int kKeyShift = 4;
inline constexpr int kKeyAlt = 8;

// Virtual-key codes of keys that are not a letter or a digit; letters and digits are their upper-case
// character ('W', '2').
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70; // VK_F1 + n - 1 is Fn, up to F24
inline constexpr int VK_F2 = 0x71;

// Control notifications carried by WM_COMMAND.
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int STN_DBLCLK = 1; // from a static with kNotify

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int kNoControlId = 65535;

inline constexpr int ICON_SMALL = 0;
inline constexpr int ICON_BIG = 1;

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
int GetSystemMetrics(int index);

inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;
inline constexpr unsigned SWP_NOZORDER = 0x0004;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

// How StretchDIBits scales: nearest pixel, or smoothed.
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

inline constexpr int CB_ERR = -1;
