// SPDX-License-Identifier: MIT
#include "team/TeamLayout.h"

#include "link/Picture.h"

#include <algorithm>

namespace {

// Divides the window into a grid of tiles above a bar of buttons, in whole pixels. LayoutTeam
// sizes the cells and hands each tile's frame to LayoutTile, which reserves a fixed height at the
// bottom for the text lines and the button and gives the picture what remains. TileAt then
// searches the stored frames, so a point is judged by the same rectangles.
constexpr int kGap = 6;
constexpr int kBarHeight = 34;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr int kSpeedWidth = 70;
// Two lines beside each other, two under them, the button at the right of the lower two.
constexpr int kInfoHeight = 3 * kTileLineHeight + 6;

// A negative size becomes 0, so a window too small for its contents gives empty rectangles, not
// inverted ones.
CRect Rect(int left, int top, int width, int height) {
    return {left, top, left + std::max(width, 0), top + std::max(height, 0)};
}

TileLayout LayoutTile(const CRect& frame) {
    TileLayout tile;
    tile.frame = frame;
    const int left = frame.left + kTileBorder + 2;
    const int width = frame.Width() - 2 * (kTileBorder + 2);
    const int infoTop = frame.bottom - kTileBorder - kInfoHeight;
    // The picture fills the space above the lines as far as the camera's aspect allows, centred.
    const int spaceTop = frame.top + kTileBorder + 2;
    const int spaceHeight = std::max(infoTop - spaceTop - 2, 0);
    int pictureWidth = width;
    // Full width is tried first; if that is too tall, the height leads and the width follows.
    // Multiplying before dividing keeps the rounding loss below a pixel.
    int pictureHeight = pictureWidth * kPictureHeight / kPictureWidth;
    if (pictureHeight > spaceHeight) {
        pictureHeight = spaceHeight;
        pictureWidth = pictureHeight * kPictureWidth / kPictureHeight;
    }
    tile.picture = Rect(left + (width - pictureWidth) / 2, spaceTop + (spaceHeight - pictureHeight) / 2,
                        pictureWidth, pictureHeight);
    const int half = width / 2;
    const int textWidth = width - kButtonWidth - kGap;
    tile.lines[0] = Rect(left, infoTop, half, kTileLineHeight);
    tile.lines[1] = Rect(left + half, infoTop, width - half, kTileLineHeight);
    tile.lines[2] = Rect(left, infoTop + kTileLineHeight + 2, textWidth, kTileLineHeight);
    tile.lines[3] = Rect(left, infoTop + 2 * (kTileLineHeight + 2), textWidth, kTileLineHeight);
    tile.button =
        Rect(left + width - kButtonWidth, infoTop + kTileLineHeight + 4, kButtonWidth, kButtonHeight);
    return tile;
}

} // namespace

TeamLayout LayoutTeam(const CRect& client, int robots) {
    TeamLayout layout;
    robots = std::clamp(robots, 1, kMostTeamRobots);
    const int columns = robots == 1 ? 1 : 2;
    // Rounds up: 3 robots in 2 columns give 2 rows, with the last cell left empty.
    const int rows = (robots + columns - 1) / columns;
    const int barTop = client.bottom - kBarHeight;
    // A cell holds a tile and the gap after it. A client 1000 wide with two columns gives cells of
    // 497 and tiles of 491, from 6 to 497 and from 503 to 994.
    const int cellWidth = (client.Width() - kGap) / columns;
    const int cellHeight = (barTop - client.top - kGap) / rows;
    for (int i = 0; i < robots; ++i) {
        const int left = client.left + kGap + (i % columns) * cellWidth;
        const int top = client.top + kGap + (i / columns) * cellHeight;
        layout.tiles.push_back(LayoutTile(Rect(left, top, cellWidth - kGap, cellHeight - kGap)));
    }
    const int buttonTop = barTop + (kBarHeight - kButtonHeight) / 2;
    layout.exit = Rect(client.right - kGap - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    layout.stopAll = Rect(layout.exit.left - kGap - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    for (std::size_t i = 0; i < layout.speeds.size(); ++i)
        layout.speeds[i] = Rect(client.left + kGap + static_cast<int>(i) * (kSpeedWidth + kGap), buttonTop,
                                kSpeedWidth, kButtonHeight);
    return layout;
}

// The right and bottom edges lie outside a tile, and a point in the gaps or the bar gives -1.
int TileAt(const TeamLayout& layout, int x, int y) {
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
        const CRect& frame = layout.tiles[i].frame;
        if (x >= frame.left && x < frame.right && y >= frame.top && y < frame.bottom)
            return static_cast<int>(i);
    }
    return -1;
}
