// SPDX-License-Identifier: MIT
// Microphone playback: queues the PCM of the audio frames each tick brought to the sound output. Free
// functions over process-wide state; no locks, no UI. The robot's link asks for the frames.
#pragma once

#include "link/WireFormat.h"
#include "platform/WaveOut.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

// A frame is still taken while this many buffers are outstanding, so at most one more (about 1.06 s) queue.
inline constexpr int kMostQueuedBeforeDrop = 32;

extern HWAVEOUT g_audioOut;
extern std::atomic<std::int32_t> g_audioQueued;

// Opens the sound output (closing an open one first, after its queue has played); false when none opens.
bool AudioOpen();
bool AudioIsOpen();
// Waits, looking every 100 ms, until every queued buffer has played, then closes; nothing when closed.
void AudioClose();
// Queues each of frames' whole audio frames while the output is open, and gives their PCM back to back in
// pcm: all of them, also one the output dropped, for whatever else takes the sound (a recording, a phone).
void AudioPlay(std::span<const std::uint8_t> frames, std::vector<std::uint8_t>& pcm);
// Drops the sound queued and not yet played, as when another robot is to be heard; nothing when closed.
void AudioDropQueued();
// Queues the frame's PCM; false when it was dropped (queue full, or the output refused it).
bool AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize> frame);
// The sound output's completion function: frees a finished buffer and counts it off, on the output's thread.
void AudioBufferDone(HWAVEOUT out, unsigned message, std::uintptr_t instance, WAVEHDR* header,
                     std::uintptr_t reserved);
