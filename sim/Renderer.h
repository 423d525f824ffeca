// SPDX-License-Identifier: MIT
// Draws what the robot's camera sees of the room, a ray caster: walls and boxes per column, floor,
// ceiling and ball per pixel, then the camera's white balance, gain and shutter. Also measures the
// distance straight ahead of the head.
#pragma once

#include "sim/Picture.h"
#include "sim/Room.h"

#include <array>
#include <limits>
#include <vector>

namespace sim {

// A renderer keeps the table of cast columns between pictures, so that a frame allocates nothing.
class CRoomRenderer {
  public:
    void Render(const CameraPose& pose, const BallPosition& ball, const CameraSettings& settings,
                Picture& out);

    struct Colour {
        double r, g, b;
    };
    // Where a horizontal ray enters and leaves a box's footprint, and the light on the side it enters by.
    struct BoxHit {
        double enter = std::numeric_limits<double>::infinity();
        double exit = -std::numeric_limits<double>::infinity();
        double shade = 1;
    };
    // What one horizontal direction meets: its first wall and every box.
    struct Column {
        double rx, ry, tWall;
        Colour wall;
        std::array<BoxHit, kBoxes.size()> boxes;
    };

  private:
    std::vector<Column> m_columns;
};

// Millimetres from the eye to the first surface along the view axis.
double DistanceAhead(const CameraPose& pose, const BallPosition& ball);

} // namespace sim
