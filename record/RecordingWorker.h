// SPDX-License-Identifier: MIT
// One recording as its worker thread sees it: the queues and counters it shares with the UI thread, and the
// state only the worker touches (the file's writer and the sound's timeline), which the UI thread never sees.
#pragma once

#include "audio/Audio.h"
#include "platform/TickClock.h"
#include "record/AudioTimeline.h"
#include "record/MatroskaWriter.h"
#include "record/SlotRing.h"
#include "vision/CameraFrame.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// 4 s of pictures at a picture a tick. Sound, a poll's (at most ten audio frames) a slot, is taken in the
// order it arrived among the pictures: twice their span, so that it is the last to be dropped.
inline constexpr std::size_t kPictureSlots = 4 * kTicksPerSecond;
inline constexpr std::size_t kSoundSlots = 2 * kPictureSlots;
inline constexpr std::size_t kSoundSlotBytes = kAudioPcmSize * kMostAudioFrames;

struct PictureSlot {
    PhotoBuffer pixels;
    std::int64_t micros; // since the start
};

struct SoundSlot {
    std::array<std::uint8_t, kSoundSlotBytes> pcm;
    std::size_t bytes;
    std::int64_t micros;     // when the push that held these pairs arrived
    std::int64_t pairsAfter; // pairs of the same push in later slots
    std::int64_t lostBefore; // pairs dropped since the previous push was taken
};

// What the UI thread and one recording's worker share. The UI thread fills the queues and sets stopping;
// the worker empties them and reports. error is written by the worker before failed or done is set.
struct RecordingChannel {
    CSlotRing<PictureSlot, kPictureSlots> pictures;
    CSlotRing<SoundSlot, kSoundSlots> sound;
    std::atomic<std::uint32_t> wake{0}; // moved on by every push and by the stop
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> stopMicros{0}; // the recording's length; stored before stopping is set
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false}; // the worker has finished with the file, completed or not
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::int64_t> picturesWritten{0};
    std::string error;

    // Only while no worker runs on it.
    void Reset();
    void Wake();
};

class CRecordingWorker {
  public:
    CRecordingWorker(std::filesystem::path file, bool withSound);

    // Opens the file's encoders, writes what comes through the channel until it is stopped, then completes
    // the file. A file whose encoders could not be opened is removed.
    void Run(RecordingChannel& channel);

  private:
    bool Drain(RecordingChannel& channel);
    bool WriteSound(const SoundSlot& slot);
    void Failed(RecordingChannel& channel);

    std::filesystem::path m_file;
    bool m_withSound;
    CMatroskaWriter m_writer;
    CAudioTimeline m_timeline;
};
