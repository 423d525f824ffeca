// SPDX-License-Identifier: MIT
// Recording from the view window: Ctrl+R's start and stop, the pictures the panel's ticks decoded and the
// sound of its polls handed to the recorder, and what the status line says of it. No Qt.
#pragma once

#include "record/Recorder.h"
#include "view/Snapshot.h"
#include "view/StatusLine.h"
#include "vision/CameraFrame.h"

#include <filesystem>
#include <span>
#include <string>

// In the desktop's videos folder, as snapshots are in its pictures folder.
inline constexpr const char* kRecordingFolder = kSnapshotFolder;

class CViewRecording final {
  public:
    explicit CViewRecording(RecordClock clock);
    // Finishes a recording in progress.
    ~CViewRecording();
    CViewRecording(const CViewRecording&) = delete;
    CViewRecording& operator=(const CViewRecording&) = delete;

    // Starts a file in folder, taking the sound the panel plays when withSound; false when it could not
    // start (Failure() says why).
    bool Start(const std::filesystem::path& folder, bool withSound);
    // Takes nothing more; the file is completed in the background, and EndTick says when.
    void Stop();
    bool Recording() const { return m_recording; }

    void TakePicture(const PhotoBuffer& picture);
    // A tick's sound, taken while a recording with sound runs.
    void TakeSound(std::span<const std::uint8_t> pcm);
    // Once a tick: a recording whose writing failed is ended here, with its reason kept. Gives what the
    // status line says once a stopped recording's file is complete ("Recorded ..."), once; else nothing.
    std::string EndTick();

    // While recording: "REC 01:23", the file's size and the pictures dropped, as parts of the line that are
    // always shown; while the file is being completed, "Saving" and its name.
    void AddStatus(CStatusLine& line) const;
    // Why the last recording did not start or was cut short; empty when it did not fail. Kept until the
    // next start.
    const std::string& Failure() const { return m_failure; }
    const CRecorder& Recorder() const { return m_recorder; }

  private:
    void Release();

    CRecorder m_recorder;
    bool m_recording = false;
    bool m_withSound = false;
    bool m_saving = false; // stopped, and its file not yet complete
    std::string m_failure;
};
