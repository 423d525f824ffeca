// SPDX-License-Identifier: MIT
// Recording from the view window: Ctrl+R's start and stop, the pictures the panel's ticks decoded and the
// sound of its polls handed to the recorder, and what the status line says of it. No Qt.
#pragma once

#include "audio/Audio.h"
#include "record/Recorder.h"
#include "view/Snapshot.h"
#include "view/StatusLine.h"
#include "vision/CameraFrame.h"

#include <filesystem>
#include <span>
#include <string>

// In the desktop's videos folder, as snapshots are in its pictures folder.
inline constexpr const char* kRecordingFolder = kSnapshotFolder;

class CViewRecording final : public CAudioSink {
  public:
    explicit CViewRecording(RecordClock clock);
    // Finishes a recording in progress.
    ~CViewRecording();
    CViewRecording(const CViewRecording&) = delete;
    CViewRecording& operator=(const CViewRecording&) = delete;

    // Starts a file in folder, taking the sound the panel plays when withSound; false when it could not
    // start (Failure() says why).
    bool Start(const std::filesystem::path& folder, bool withSound);
    // Finishes the file; what the status line says of it then, or nothing when none was recording (a
    // recording that could not be finished leaves its reason in Failure()).
    std::string Stop();
    bool Recording() const { return m_recording; }

    void TakePicture(const PhotoBuffer& picture);
    void TakeSound(std::span<const std::uint8_t> pcm) override;
    // Once a tick: a recording whose writing failed is ended here, with its reason kept.
    void EndTick();

    // While recording: "REC 01:23", the file's size and the pictures dropped, as parts of the line.
    void AddStatus(CStatusLine& line) const;
    // Why the last recording did not start or was cut short; empty when it did not fail. Kept until the
    // next start.
    const std::string& Failure() const { return m_failure; }
    const CRecorder& Recorder() const { return m_recorder; }

  private:
    void Release();

    CRecorder m_recorder;
    bool m_recording = false;
    std::string m_failure;
};
