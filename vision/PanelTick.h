// SPDX-License-Identifier: MIT
// One panel tick's results, handed in one call to whatever shows them besides the panel (the view window,
// the phone remote, a session recording's viewable channels). Plain data that points into the panel's own
// buffers: valid only during the call.
#pragma once

#include "platform/TickClock.h"
#include "vision/CameraFrame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// What the status fields show: battery in percent, distance in millimetres, the pink ball seen.
struct RobotStatus {
    int battery = -1;
    int distance = -1;
    bool ball = false;
};

struct PanelTick {
    // The camera request's picture as decoded (before any crosshair); null when the request failed.
    const PhotoBuffer* picture = nullptr;
    TickTime arrival{};                              // when that picture came
    std::chrono::steady_clock::duration roundTrip{}; // the camera request's, when it was timed
    std::span<const std::uint8_t> colorMap;          // kColorMapSize bytes, or empty: none this tick
    std::span<const int> channels;                   // the map's channels the panel paints, in its order
    std::optional<RobotStatus> status;               // when the tick asked for it
    bool linkLost = false;                           // a channel that the robot hung up, or that is closed
    std::optional<int> soundQueuedMs;                // with audio on
    std::string_view padStatus;  // the game controller's part of the status line; empty without one
    std::string_view padTooltip; // its controls, or why there is none, for the status line's tooltip
};

// Whoever takes each tick's results from the panel.
class CTickListener {
  public:
    virtual void TakeTick(const PanelTick& tick) = 0;

  protected:
    ~CTickListener() = default;
};
