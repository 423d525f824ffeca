// SPDX-License-Identifier: MIT
// Where the robot's sound goes on the recording's clock. Sound is kept continuous, each sample after the
// last; a batch that arrives far out of step with its arrival time is brought back by silence or by
// leaving out its oldest samples. Counts are stereo sample pairs; no time source of its own.
#pragma once

#include "audio/Audio.h"

#include <cstdint>

// One stereo pair of 16-bit samples, the unit sound is counted in here.
inline constexpr int kPairBytes = kAudioChannels * kAudioBitsPerSample / 8;

// Sound may run this far behind its arrival time (a late tick, or a poll's frames pushed one by one) or this
// far ahead (a robot catching up on older frames) before it is brought back in step.
inline constexpr std::int64_t kMostBehind = kAudioSampleRate / 2;
inline constexpr std::int64_t kMostAhead = kAudioSampleRate / 4;

struct AudioPlacement {
    std::int64_t silence = 0; // pairs of silence to write before the batch
    std::int64_t skip = 0;    // pairs to leave out at the batch's start
};

class CAudioTimeline {
  public:
    // A batch of count pairs whose last was heard at arrival (pairs since the recording began), with
    // lostBefore pairs that never reached the recorder just before it.
    AudioPlacement Place(std::int64_t count, std::int64_t arrival, std::int64_t lostBefore);
    // The silence that carries the sound on to the end of the recording.
    std::int64_t PadTo(std::int64_t end);

    std::int64_t Written() const { return m_next; }

  private:
    std::int64_t m_next = 0; // where the next pair goes
    bool m_started = false;
};
