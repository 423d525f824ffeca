// SPDX-License-Identifier: MIT
// Which requests a panel's tick makes of the robot besides the camera picture and the sound, as data, so that
// any window can run a panel's ticks without the panel. In a tick's order: picture, sound, colour map, status
// queries (every eleventh tick), telemetry block.
#pragma once

#include <cstdint>

enum class StatusQueries : std::uint8_t {
    None,
    Battery,             // the Simple panel's
    BatteryDistanceBall, // the Soccer panel's
};

struct TickPlan {
    bool colorMap = false;
    StatusQueries status = StatusQueries::None;
    // The Complex panel's telemetry array: read every tick, and set up again once the command channel has
    // been reconnected (a robot that restarted has lost it).
    bool telemetryBlock = false;
};

inline constexpr TickPlan kSimplePlan{false, StatusQueries::Battery, false};
inline constexpr TickPlan kSoccerPlan{true, StatusQueries::BatteryDistanceBall, false};
inline constexpr TickPlan kComplexPlan{true, StatusQueries::None, true};

// Statuses are asked for on the eleventh tick, then every eleventh: 2.75 s at four ticks a second.
inline constexpr int kTicksBetweenStatus = 10;

// Takes the counter's value and counts on; true (and the counter back to 0) on every eleventh call.
inline bool StatusDue(int& tickCount) {
    if (tickCount++ < kTicksBetweenStatus)
        return false;
    tickCount = 0;
    return true;
}
