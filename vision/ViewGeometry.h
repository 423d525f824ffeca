// SPDX-License-Identifier: MIT
// Sizing a view to its picture and placing the picture in its area.
#pragma once

#include "platform/Wnd.h"

// Resizes the window so that its client area is width x height, keeping its place and z-order.
void SetClientSize(CWnd& window, int width, int height);

// The width x height picture centred in the area (offsets rounded toward zero; a picture larger than the
// area reaches past it on both sides).
CRect CentredPicture(const CRect& area, int width, int height);

// The one background of a view without a picture.
inline constexpr COLORREF kPlaceholderColour = 0x800000;
