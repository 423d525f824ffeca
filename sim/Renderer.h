// SPDX-License-Identifier: MIT
// Draws what the robot's camera sees of the room, a ray caster: walls and boxes per column, floor,
// ceiling and ball per pixel, then the camera's white balance, gain and shutter. Also measures the
// distance straight ahead of the head.
#pragma once

#include "sim/Picture.h"

namespace sim {

void RenderRoom(const CameraPose& pose, const BallPosition& ball, const CameraSettings& settings,
                Picture& out);

// Millimetres from the eye to the first surface along the view axis.
double DistanceAhead(const CameraPose& pose, const BallPosition& ball);

} // namespace sim
