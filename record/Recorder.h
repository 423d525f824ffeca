// SPDX-License-Identifier: MIT
// Recording the pictures the panel decoded and the sound it played to a video file. Everything here is
// called on the UI thread: a push copies into a preallocated bounded queue and never waits (a full queue
// drops and counts); a worker thread encodes and writes. No Qt, no FFmpeg in this header.
#pragma once

#include "audio/Audio.h"
#include "record/AudioTimeline.h"
#include "record/SlotRing.h"
#include "vision/CameraFrame.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

class CMatroskaWriter;

// The recording's clock; tests drive their own.
using RecordClock = std::function<std::chrono::steady_clock::time_point()>;

struct RecordStatus {
    bool recording = false;              // the file is being written
    std::chrono::milliseconds elapsed{}; // since the start; once stopped, the recording's length
    std::int64_t bytes = 0;              // the file's size so far
    std::int64_t pictures = 0;           // written to the file
    std::int64_t picturesDropped = 0;    // because the encoder was behind
    std::string error;                   // why it did not start or stopped writing; empty while all is well
};

// 4 s of pictures at the panel's four a second. Sound, a poll's (at most ten audio frames) a slot, is taken
// in the order it arrived among the pictures: twice their span, so that it is the last to be dropped.
inline constexpr std::size_t kPictureSlots = 16;
inline constexpr std::size_t kSoundSlots = 32;
inline constexpr std::size_t kSoundSlotBytes = kAudioPcmSize * kMostAudioFrames;

class CRecorder {
  public:
    explicit CRecorder(RecordClock clock = std::chrono::steady_clock::now);
    // Finishes a recording in progress.
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Starts a new file in folder (created when missing); false with Status().error saying why. A
    // recording in progress is finished first.
    bool Start(const std::filesystem::path& folder, bool withSound);
    // The picture as decoded (176x144, bottom-up BGR), stamped now; false when it was not taken.
    bool PushPicture(const PhotoBuffer& picture);
    // Stereo pairs of 16-bit little-endian PCM: all that one poll fetched, in one call, for its last pair is
    // taken as heard now. False when it was not taken (no recording with sound, or the queue is full).
    bool PushSound(std::span<const std::uint8_t> pcm);
    // Writes what is queued and completes the file; false when it could not be completed or writing had
    // already failed (Status().error). Nothing to do, and true, when not recording.
    bool Stop();

    RecordStatus Status() const;
    // The file of the recording in progress or of the last one.
    const std::filesystem::path& File() const { return m_file; }

  private:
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
    struct Queues {
        CSlotRing<PictureSlot, kPictureSlots> pictures;
        CSlotRing<SoundSlot, kSoundSlots> sound;
    };

    std::int64_t Now() const;
    void Wake();
    void Run();
    bool Drain(CAudioTimeline& timeline);
    bool WriteSound(const SoundSlot& slot, CAudioTimeline& timeline);

    RecordClock m_clock;
    std::chrono::steady_clock::time_point m_start;
    std::filesystem::path m_file;
    bool m_running = false;
    bool m_withSound = false;
    std::int64_t m_picturesDropped = 0;
    std::int64_t m_soundLost = 0;     // pairs, handed on with the next push taken
    std::unique_ptr<Queues> m_queues; // allocated by the first start, kept for the next

    // Shared with the worker.
    std::unique_ptr<CMatroskaWriter> m_writer;
    std::int64_t m_stopMicros = 0;        // the recording's length; written before m_stopping is set
    std::string m_error;                  // the worker's is written before m_failed is set
    std::atomic<std::uint32_t> m_wake{0}; // moved on by every push and by Stop
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<std::int64_t> m_pictures{0};
    std::thread m_worker;
};
