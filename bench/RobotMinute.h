// SPDX-License-Identifier: MIT
// A minute of the stand-in robot turning and walking about its room on a driven clock, four ticks a second,
// for the benchmarks that record what it shows and says. What each tick takes from it is the caller's.
#pragma once

#include "sim/AudioStream.h"
#include "sim/Robot.h"

#include <chrono>
#include <functional>

inline constexpr std::chrono::milliseconds kMinuteTick{250};
inline constexpr int kMinuteTicks = 240;

// Calls each(tick, robot, sound) once a tick, after the robot's clock has moved on by the tick; sound is the
// robot's audio, started before the first tick.
void PlayRobotMinute(const std::function<void(int tick, sim::CRobot& robot, sim::CAudioCursor& sound)>& each);
