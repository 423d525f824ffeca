// SPDX-License-Identifier: MIT
#include "session/SessionControl.h"

#include "link/LinkSocket.h"
#include "platform/StandardFolders.h"
#include "platform/WinApp.h"

#include <array>
#include <cstdio>

// Ties one session recorder to one robot link, so that the link's tap points at the recorder while
// a recording runs. A start gathers the options, starts the recorder and then sets the tap; a stop
// clears the tap first and then stops the recorder. SetLink keeps that pairing when the link
// changes, and the status text is built from the recorder's own status.
CSessionControl g_session;

namespace {

// Beside the videos: the recorder's folder in the desktop's videos folder.
constexpr const char* kSessionFolder = "Velkaro";
constexpr std::int64_t kBytesPerMegabyte = 1'000'000;

} // namespace

// 192,000 ms and 41,000,000 bytes give 192 s, hence 03:12 and 41 MB. From 3600 s on the hours come
// in front: 3725 s reads 1:02:05.
std::string SessionStatusText(const SessionStatus& status) {
    const long long seconds = status.elapsed.count() / 1000;
    std::array<char, 64> text{};
    const double megabytes = static_cast<double>(status.bytes) / static_cast<double>(kBytesPerMegabyte);
    if (seconds < 3600)
        std::snprintf(text.data(), text.size(), "SESSION %02lld:%02lld \u00b7 %.*f MB", seconds / 60,
                      seconds % 60, megabytes < 10 ? 1 : 0, megabytes);
    else
        std::snprintf(text.data(), text.size(), "SESSION %lld:%02lld:%02lld \u00b7 %.0f MB", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, megabytes);
    return text.data();
}

void CSessionControl::SetDetails(std::string panel, std::string address) {
    m_panel = std::move(panel);
    m_address = std::move(address);
}

SessionOptions CSessionControl::Options() const {
    SessionOptions options;
    // Read anew for each start, so a changed setting takes effect with the next recording.
    if (const CWinApp* app = AfxGetApp())
        options.viewableImages = app->GetProfileInt(kSessionSection, kViewableImagesEntry, 1) != 0;
    if (!m_panel.empty())
        options.metadata.emplace_back("panel", m_panel);
    if (!m_address.empty())
        options.metadata.emplace_back("address", m_address);
    return options;
}

void CSessionControl::SetLink(CRobotLink* link) {
    if (link == m_link)
        return;
    // The old link is still called here, so it must be alive until this switch is done; the class
    // does not own it.
    if (m_link != nullptr)
        m_link->SetTap(nullptr);
    m_link = link;
    if (m_recorder.Recording())
        Attach();
}

void CSessionControl::Attach() {
    if (m_link != nullptr)
        m_link->SetTap(&m_recorder);
}

void CSessionControl::Toggle() {
    if (m_recorder.Recording()) {
        Stop();
        return;
    }
    m_recorder.StartInFolder(MoviesFolder() / kSessionFolder, Options());
    Attach();
}

void CSessionControl::StartFile(const std::filesystem::path& path) {
    m_recorder.StartFile(path, Options());
    Attach();
}

void CSessionControl::Stop() {
    if (m_link != nullptr)
        m_link->SetTap(nullptr);
    m_recorder.Stop();
}

void CSessionControl::Finish() {
    Stop();
    m_recorder.WaitIdle();
}

std::string CSessionControl::StatusText() const {
    const SessionStatus status = m_recorder.Status();
    // After a stop the error of the last recording stays on show; during one, an error replaces
    // the time and size.
    if (!m_recorder.Recording())
        return status.error;
    return status.error.empty() ? SessionStatusText(status) : status.error;
}
