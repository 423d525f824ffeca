// SPDX-License-Identifier: MIT
// The microphone stream: which frames of a client's stream have accrued and been taken, and the sound in
// them, a soft hum of the robot with a chirp every few seconds from the sound source.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// One client's place in the stream, started by "A".
struct CAudioCursor {
    bool started = false;
    std::int64_t startMicros = 0;
    std::uint64_t nextFrame = 0; // frames before this one have been sent or skipped
};

struct SoundScene {
    double sourceAngle = 0;    // radians from the head's direction to the source, positive to the left
    double sourceDistance = 1; // millimetres
    double activity = 0;       // 0 resting to 1 walking
    bool mono = false;         // one microphone on both channels
};

// Frames that have accrued by now and are due to the client, at most kMostAudioFrames; a client
// that fell far behind skips the oldest, so latency stays bounded.
int DueAudioFrames(CAudioCursor& cursor, std::int64_t nowMicros);

// Appends count whole frames starting at the cursor's next frame and moves the cursor on.
void RenderAudioFrames(CAudioCursor& cursor, int count, const SoundScene& scene,
                       std::vector<std::uint8_t>& out);

} // namespace sim
