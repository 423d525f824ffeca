// SPDX-License-Identifier: MIT
// One panel tick's results as the panel showed them, handed in one call to whatever shows them besides the
// panel (the view window, the phone remote, a session recording's viewable channels). Plain data that points
// into the panel's own buffers: valid only during the call. With it the one rule for "live".
#pragma once

#include "link/TickResult.h"
#include "platform/TickClock.h"
#include "vision/CameraFrame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Pictures count as live while the last one is younger than this.
inline constexpr std::chrono::seconds kLiveWithin{1};

// Whether the robot counts as live at now: a picture shown within kLiveWithin, on a link not lost.
inline bool PictureLive(std::optional<TickTime> lastPicture, bool linkLost, TickTime now) {
    return !linkLost && lastPicture && now - *lastPicture < kLiveWithin;
}

struct PanelTick {
    // The camera request's picture as decoded (before any crosshair); null when the request failed.
    const PhotoBuffer* picture = nullptr;
    // When the panel last showed a picture, on the tick clock: this tick's when picture is set; none before
    // the first.
    std::optional<TickTime> lastPicture;
    std::chrono::steady_clock::duration roundTrip{}; // the camera request's
    std::span<const std::uint8_t> colorMap;          // kColorMapSize bytes, or empty: none this tick
    std::span<const int> channels;                   // the map's channels the panel paints, in its order
    std::optional<RobotStatus> status;               // when the tick asked for it
    std::span<const std::uint8_t> sound;             // the tick's PCM, frames back to back, headers left out
    bool linkLost = false;                           // a channel hung up, closed, or being connected again
    std::optional<int> soundQueuedMs;                // with audio on
    std::string_view padStatus;  // the game controller's part of the status line; empty without one
    std::string_view padTooltip; // its controls, or why there is none, for the status line's tooltip

    bool LiveAt(TickTime now) const { return PictureLive(lastPicture, linkLost, now); }
};

// Whoever takes each tick's results from the panel.
class CTickListener {
  public:
    virtual void TakeTick(const PanelTick& tick) = 0;

  protected:
    ~CTickListener() = default;
};
