// SPDX-License-Identifier: MIT
// The pictures the simulator makes: an RGB camera picture (top row first, 3 bytes a pixel) and the
// colour-detection map, plus where the camera stands and what it is set to.
#pragma once

#include "sim/Protocol.h"

#include <array>
#include <cstdint>

namespace sim {

using Picture = std::array<std::uint8_t, kPictureWidth * kPictureHeight * 3>;
using ColorMap = std::array<std::uint8_t, kColorMapSize>;
using CameraFrame = std::array<std::uint8_t, kCameraFrameSize>;

struct CameraPose {
    double x = 0, y = 0, z = 0; // eye, millimetres
    double yaw = 0;             // radians, 0 east, counter-clockwise
    double pitch = 0;           // radians, positive up
};

// Camera settings as "KV_DEVCTL 1|2|3 n" leave them: each 1, 2 or 3.
struct CameraSettings {
    int whiteBalance = 1; // indoor, outdoor, fluorescent
    int gain = 2;         // low, mid, high
    int shutter = 2;      // slow, mid, fast
};

struct BallPosition {
    double x = 0, y = 0;
};

// Horizontal field of view of the robot's camera, about 57 degrees.
inline constexpr double kFocalPixels = 162.3;

} // namespace sim
