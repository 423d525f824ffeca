// SPDX-License-Identifier: MIT
// Microphone playback: starts the robot's audio stream, fetches whole audio frames on each panel tick and
// queues their PCM to the sound output. Free functions over process-wide state; no locks, no UI.
#pragma once

#include "link/WireFormat.h"
#include "platform/WaveOut.h"

#include <atomic>
#include <cstdint>
#include <span>

inline constexpr int kAudioReplySize = kAudioFrameSize * kMostAudioFrames;
// A frame is still taken while this many buffers are outstanding, so at most one more (about 1.06 s) queue.
inline constexpr int kMostQueuedBeforeDrop = 32;

// What else takes the sound the panel plays: a recording. Called on the UI thread.
class CAudioSink {
  public:
    // The PCM of one poll's audio frames, all of them, back to back without their 8-byte headers.
    virtual void TakeSound(std::span<const std::uint8_t> pcm) = 0;

  protected:
    ~CAudioSink() = default;
};

extern HWAVEOUT g_audioOut;
extern std::atomic<std::int32_t> g_audioQueued;
// Set while something records the sound; none (the start state) leaves playback as it is.
extern CAudioSink* g_audioSink;
// Set while the phone remote is on: the phones that listen hear what the desktop plays.
extern CAudioSink* g_audioTap;

// Opens the sound output (closing an open one first, after its queue has played); false when none opens.
bool AudioOpen();
bool AudioIsOpen();
// Waits, looking every 100 ms, until every queued buffer has played, then closes; nothing when closed.
void AudioClose();
// Asks the robot to start streaming; no reply is read and the result is ignored.
void AudioStartStream();
// Fetches up to ten audio frames and queues those of a whole-frame reply, then hands their PCM to the sink
// when one is set; nothing while audio is closed.
void AudioPoll();
// Queues the frame's PCM; false when it was dropped (queue full, or the output refused it).
bool AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize> frame);
// The sound output's completion function: frees a finished buffer and counts it off, on the output's thread.
void AudioBufferDone(HWAVEOUT out, unsigned message, std::uintptr_t instance, WAVEHDR* header,
                     std::uintptr_t reserved);
