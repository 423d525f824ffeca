// SPDX-License-Identifier: MIT
// Recording the pictures the panel decoded and the sound it played to a video file. Everything here is
// called on the UI thread and never waits for the encoder: a push copies into a preallocated bounded queue
// (a full queue drops and counts); opening the encoders, encoding, writing and completing the file happen on
// the recording's worker thread. No Qt, no FFmpeg in this header.
#pragma once

#include "record/RecordingWorker.h"
#include "vision/CameraFrame.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The recording's clock; tests drive their own.
using RecordClock = std::function<std::chrono::steady_clock::time_point()>;

struct RecordStatus {
    bool recording = false;              // pictures and sound are being taken
    bool finishing = false;              // stopped, and the worker is completing the file
    std::chrono::milliseconds elapsed{}; // since the start; once stopped, the recording's length
    std::int64_t bytes = 0;              // the file's size so far
    std::int64_t pictures = 0;           // written to the file
    std::int64_t picturesDropped = 0;    // because the encoder was behind
    std::string error;                   // why it did not start or stopped writing; empty while all is well
};

class CRecorder {
  public:
    explicit CRecorder(RecordClock clock = std::chrono::steady_clock::now);
    // Finishes every recording still being written, waiting for it.
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Creates a new file in folder (created when missing) and starts its worker; false with Status().error
    // saying why the file could not be created. Encoders that cannot be opened are reported later, as a
    // failure in Status(). A recording in progress is stopped first and completed in the background.
    bool Start(const std::filesystem::path& folder, bool withSound);
    // The picture as decoded (176x144, bottom-up BGR), stamped now; false when it was not taken.
    bool PushPicture(const PhotoBuffer& picture);
    // Stereo pairs of 16-bit little-endian PCM: all that one poll fetched, in one call, for its last pair is
    // taken as heard now. False when it was not taken (no recording with sound, or the queue is full).
    bool PushSound(std::span<const std::uint8_t> pcm);
    // Takes nothing more; the worker writes what is queued and completes the file, and Status().finishing
    // stays true until it has. Nothing to do when not recording.
    void Stop();
    // Stops, then waits until every file is complete; false when the last recording's could not be
    // completed or writing had already failed (Status().error). For the program's end and for tests.
    bool Finish();

    RecordStatus Status() const;
    // The file of the recording in progress or of the last one.
    const std::filesystem::path& File() const { return m_file; }

  private:
    struct Worker {
        std::unique_ptr<RecordingChannel> channel;
        std::thread thread;
    };

    std::int64_t Now() const;
    // Joins the workers that are done, keeping a channel for the next recording.
    void Reap();
    std::unique_ptr<RecordingChannel> TakeChannel();

    RecordClock m_clock;
    std::chrono::steady_clock::time_point m_start;
    std::filesystem::path m_file;
    std::string m_startError;
    Worker m_current; // the last recording started; its channel is empty when none was
    std::vector<Worker> m_finishing;
    // For the next recording: allocated with the recorder, then a done worker's. Only a start while the
    // last file is still being completed allocates another.
    std::unique_ptr<RecordingChannel> m_spare;
    bool m_stopped = true;
    bool m_withSound = false;
    std::int64_t m_stopMicros = 0;
    std::int64_t m_picturesDropped = 0;
    std::int64_t m_soundLost = 0; // pairs, handed on with the next push taken
};
