// SPDX-License-Identifier: MIT
// The program's one session recording, as the view window and the command line start and stop it: the
// link's tap set while it runs, the file's metadata, the [Session] settings, and its status line part.
#pragma once

#include "link/RobotLink.h"
#include "session/SessionRecorder.h"

#include <filesystem>
#include <string>

inline constexpr const char* kSessionSection = "Session";
inline constexpr const char* kViewableImagesEntry = "ViewableImages";

// "SESSION 03:12 · 41 MB".
std::string SessionStatusText(const SessionStatus& status);

class CSessionControl {
  public:
    // What the file's metadata says of this run; kept for every later start.
    void SetDetails(std::string panel, std::string address);
    // The robot link whose connections a recording taps; none records nothing of a robot. A recording under
    // way moves to it.
    void SetLink(CRobotLink* link);
    // Ctrl+Shift+R: a new file beside the videos, or the end of the one being written.
    void Toggle();
    // --session FILE.
    void StartFile(const std::filesystem::path& path);
    void Stop();
    // Stops and waits until the file is complete: at the program's end, before the toolkit's statics (which
    // the writer's picture encoding uses) go.
    void Finish();
    bool Recording() const { return m_recorder.Recording(); }
    // Empty while not recording; else the status line's part, and the failure when writing failed.
    std::string StatusText() const;
    CSessionRecorder& Recorder() { return m_recorder; }

  private:
    SessionOptions Options() const;
    void Attach();

    CSessionRecorder m_recorder;
    CRobotLink* m_link = nullptr;
    std::string m_panel, m_address;
};

extern CSessionControl g_session;
