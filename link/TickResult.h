// SPDX-License-Identifier: MIT
// What one tick's requests brought back from the robot, made on the robot's worker and shown on the UI
// thread. A result not yet shown when the next is ready is replaced by it, carrying over what must not be
// lost: the sound, and whatever the newer one did not bring (an eleventh tick's status, a map, a block).
#pragma once

#include "link/Picture.h"
#include "link/TelemetryBlock.h"
#include "link/WireFormat.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using FrameHeader = std::array<std::uint8_t, kFrameHeaderSize>;
using ColorMapBytes = std::array<std::uint8_t, kColorMapSize>;

// What the status fields show: battery in percent, distance in millimetres, the pink ball seen.
struct RobotStatus {
    int battery = -1;
    int distance = -1;
    bool ball = false;
};

// Sound carried over into a result is kept up to this many frames, the newest: a window that shows no
// result for a while must not hold on to its sound for ever, and more would not be queued anyway.
inline constexpr std::size_t kMostCarriedAudioFrames = 32;

struct TickResult {
    std::unique_ptr<PhotoBuffer> picture;            // decoded; null when the camera request failed
    FrameHeader header{};                            // the picture's frame header
    std::chrono::steady_clock::duration roundTrip{}; // the camera request's
    std::vector<std::uint8_t> sound;                 // whole audio frames as they came, oldest first
    std::optional<ColorMapBytes> colorMap;
    std::optional<RobotStatus> status; // the status queries' answers, when they ran and were usable
    std::optional<TelemetryBlock> block;
    bool linkLost = false; // a channel hung up, closed, or being connected again
};

// newer takes the place of older, which was never shown.
void CarryOver(TickResult& newer, TickResult&& older);
