// SPDX-License-Identifier: MIT
// Setting a view up on a dialog's control, sizing it to its picture, and placing the picture in its area.
#pragma once

#include "platform/Wnd.h"

class CDialog;

// Takes over the painting of the dialog's control id (when it has one) and sizes the view to its
// width x height picture.
void AttachView(CWnd& view, CDialog& dialog, int id, int width, int height);

// Resizes the window so that its client area is width x height, keeping its place and z-order.
void SetClientSize(CWnd& window, int width, int height);

// The width x height picture centred in the area (offsets rounded toward zero; a picture larger than the
// area reaches past it on both sides).
CRect CentredPicture(const CRect& area, int width, int height);

// The one background of a view without a picture.
inline constexpr COLORREF kPlaceholderColour = 0x800000;
