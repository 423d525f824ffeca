// SPDX-License-Identifier: MIT
// Wire constants as the stand-in robot serves them: the shared wire-format header (numbers only, never the
// client's code), and what only the robot side decides.
#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

inline constexpr int kChromaWidth = kPictureWidth / 2;
// The frame header's first bytes, which the client never reads, carry a frame counter.
inline constexpr int kFrameCounterOffset = kFrameHeaderOffset;
// The frame header's six levels follow these detection channels, in this order.
inline constexpr std::array<int, 6> kLevelChannels = {0, 1, 2, 4, 5, 6};

inline constexpr int kAudioPairsPerFrame = kAudioPcmSize / (kAudioChannels * kAudioBitsPerSample / 8);

} // namespace sim
