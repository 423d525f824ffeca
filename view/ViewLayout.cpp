// SPDX-License-Identifier: MIT
#include "view/ViewLayout.h"

#include "view/ViewPicture.h"
#include "vision/CameraFrame.h"
#include "vision/ViewGeometry.h"

#include <algorithm>

namespace {

// Divides the view window's client area into rectangles, places the picture in its area, and works
// out the client size a zoom needs. LayOutView and ClientSizeFor use the same pane width and
// status height, so a window sized by the second gets its picture area back from the first.
constexpr int kGap = 4;

} // namespace

ViewLayout LayOutView(int width, int height, bool logShown) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The pane gives way before the picture area goes below one picture's width.
    const int pane = logShown ? std::clamp(width - kPictureWidth, 0, kLogPaneWidth) : 0;
    const int statusTop = std::max(height - kStatusHeight, 0);
    ViewLayout layout;
    layout.picture = {0, 0, width - pane, statusTop};
    layout.status = {kGap, statusTop, width - kGap, height};
    if (logShown) {
        const int buttonTop = std::max(statusTop - kGap - kButtonHeight, 0);
        layout.log = {width - pane, 0, width, std::max(buttonTop - kGap, 0)};
        layout.copy = {width - kGap - kButtonWidth, buttonTop, width - kGap, buttonTop + kButtonHeight};
        // The right edge never falls left of the left one: at width 200 the pane is 24 wide and
        // Copy starts at 116, so both edges become 180 and the input line is empty.
        layout.command = {width - pane + kGap, buttonTop,
                          std::max(layout.copy.left - kGap, width - pane + kGap), buttonTop + kButtonHeight};
    }
    return layout;
}

CRect PlacePicture(const CRect& area, int zoom) {
    int width = kPictureWidth * zoom;
    int height = kPictureHeight * zoom;
    if (zoom < 1 || zoom > kMostZoom) {
        // The whole of the narrower side; 176 x 144 reduces to 11 x 9.
        if (area.Width() * kPictureHeight <= area.Height() * kPictureWidth) {
            width = area.Width();
            height = width * kPictureHeight / kPictureWidth;
        } else {
            // An area of 480 x 288 is wider than 11:9, so its height decides: 288 * 176 / 144
            // gives a width of 352.
            height = area.Height();
            width = height * kPictureWidth / kPictureHeight;
        }
    }
    return CentredPicture(area, width, height);
}

ClientSize ClientSizeFor(int zoom, bool logShown) {
    // Zoom 0 has no size of its own and is sized as zoom 1.
    zoom = std::clamp(zoom, 1, kMostZoom);
    return {std::max(kPictureWidth * zoom, kLeastViewWidth) + (logShown ? kLogPaneWidth : 0),
            kPictureHeight * zoom + kStatusHeight};
}
