// SPDX-License-Identifier: MIT
#include "view/CurrentReadout.h"

#include "audio/Audio.h"

namespace {

// Each queued buffer holds one audio frame's PCM: 2048 bytes of 16-bit stereo at 16000 a second, 32 ms.
constexpr int kMsPerQueuedBuffer =
    kAudioPcmSize * 1000 / (kAudioSampleRate * kAudioChannels * kAudioBitsPerSample / 8);

} // namespace

LinkReadout CurrentReadout(bool linkLost) {
    LinkReadout readout;
    readout.linkLost = linkLost;
    if (AudioIsOpen())
        readout.soundQueuedMs = g_audioQueued.load() * kMsPerQueuedBuffer;
    return readout;
}
