// SPDX-License-Identifier: MIT
// Sizing a view to its picture and placing the picture in the client area.
#pragma once

#include "platform/Wnd.h"

// Resizes the window so that its client area is width x height, keeping its place and z-order.
void SetClientSize(CWnd& window, int width, int height);

// The width x height picture centred in the client area (offsets rounded toward zero).
CRect CentredPicture(const CRect& client, int width, int height);

// The one background of a view without a picture.
inline constexpr COLORREF kPlaceholderColour = 0x800000;
