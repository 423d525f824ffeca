// SPDX-License-Identifier: MIT
// Where the team window's tiles and buttons go: a grid of tiles filling the window, each picture as large as
// its tile lets it be while keeping the camera's aspect, and a bar below: the speeds (for soccer) at its
// left, Stop all and Exit at its right. No Qt.
#pragma once

#include "drive/DriveMotions.h"
#include "platform/WinTypes.h"

#include <array>
#include <vector>

inline constexpr int kMostTeamRobots = 4;
inline constexpr int kLeastTeamRobots = 2;

struct TileLayout {
    CRect frame;                  // the selection's highlight is drawn in its border
    CRect picture;                // the camera's aspect, centred in what is left above the lines
    std::array<CRect, 4> lines{}; // address, link, status, driver
    CRect button;                 // Stop, or Retry for a robot that failed its checks
};

struct TeamLayout {
    std::vector<TileLayout> tiles;
    std::array<CRect, kWalkSpeeds.size()> speeds{}; // the Soccer panel's speeds, at the bar's left
    CRect stopAll;
    CRect exit;
};

inline constexpr int kTileBorder = 3;
inline constexpr int kTileLineHeight = 18;

TeamLayout LayoutTeam(const CRect& client, int robots);
// Which tile the point falls in; -1 for none.
int TileAt(const TeamLayout& layout, int x, int y);
