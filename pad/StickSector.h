// SPDX-License-Identifier: MIT
// Where the left stick points, as one of the walk pad's eight motions or none in the dead zone. A stick
// held on a border between two sectors, or near the edge of the dead zone, keeps what it had.
#pragma once

#include "drive/DriveMotions.h"

#include <optional>

// In fractions of full deflection, x to the right and y up.
struct StickPosition {
    double x = 0;
    double y = 0;
};

// Past this the stick walks.
inline constexpr double kStickDeadZone = 0.35;
// A walking stick stops only this far inside the dead zone, so that one resting on its edge does not send
// walk, stop, walk.
inline constexpr double kStickDeadZoneHysteresis = 0.05;
// The stick takes the next sector only once it is this far past the border, in degrees.
inline constexpr double kSectorHysteresisDegrees = 10;

// Inside the dead zone: what re-arms the pad.
bool InDeadZone(StickPosition position);

class CStickSector {
  public:
    // The sector for the stick's new position.
    std::optional<WalkMotion> Update(StickPosition position);
    std::optional<WalkMotion> Current() const { return m_current; }
    // Forgets the sector: the next one is taken only past the dead zone.
    void Reset() { m_current.reset(); }

  private:
    std::optional<WalkMotion> m_current;
};
