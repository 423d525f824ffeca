// SPDX-License-Identifier: MIT
// Where things go in the view window: the picture area, the log pane with its input line and Copy button on
// the right when shown, the status line's two lines (readouts, then what was just done) along the bottom, and
// the picture in its area at a zoom. No Qt.
#pragma once

#include "platform/WinTypes.h"

inline constexpr int kFitZoom = 0; // as large as the area allows, 11:9
inline constexpr int kStatusHeight = 40;
// The readouts fit from this width on; a narrower zoom shows its picture centred.
inline constexpr int kLeastViewWidth = 480;
inline constexpr int kLogPaneWidth = 480;
inline constexpr int kButtonWidth = 80;
inline constexpr int kButtonHeight = 28;

struct ViewLayout {
    CRect picture;
    CRect status;
    CRect log;     // empty while the pane is hidden
    CRect command; // the input line below the pane, left of Copy
    CRect copy;
};

ViewLayout LayOutView(int width, int height, bool logShown);

// Zoom 1 to 4: the picture at that multiple, centred in the area (offsets rounded toward zero; a picture
// larger than its area is cut by it). Zoom 0: the largest 11:9 picture the area holds, centred.
CRect PlacePicture(const CRect& area, int zoom);

struct ClientSize {
    int width;
    int height;
};
// The client size whose picture area holds the picture at zoom 1 to 4, exactly unless that is narrower than
// the readouts.
ClientSize ClientSizeFor(int zoom, bool logShown);
