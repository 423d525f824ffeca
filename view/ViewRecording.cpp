// SPDX-License-Identifier: MIT
// The sound comes through the audio sink only while a recording with sound runs, so that the poll does its
// extra work for nobody else.
#include "view/ViewRecording.h"

#include <array>
#include <cstdio>

namespace {

// Runs the recorder for the view window through two phases. Start opens the recording phase, in
// which pictures and sound are passed on; Stop changes it to the saving phase, which lasts until
// EndTick finds the file finished. EndTick must therefore go on being called after Stop: it alone
// gives the closing note, or stores the reason of a failed write for Failure().
constexpr const char* kFailedPrefix = "Recording failed: ";
constexpr const char* kRecordedPrefix = "Recorded ";
constexpr const char* kSavingPrefix = "Saving ";
// As the desktop's file managers count: kilobytes below a megabyte, so that a short recording shows growing.
constexpr std::int64_t kBytesPerKilobyte = 1000;
constexpr std::int64_t kBytesPerMegabyte = 1000 * kBytesPerKilobyte;

// "01:23", or "1:02:03" from an hour on.
std::array<char, 24> LengthText(std::chrono::milliseconds length) {
    // Cut, not rounded, to whole seconds: 83.9 s reads "01:23".
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
    std::array<char, 24> text{};
    if (seconds < 3600)
        std::snprintf(text.data(), text.size(), "%02lld:%02lld", seconds / 60, seconds % 60);
    else
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    return text;
}

// "536 kB", "2.1 MB".
std::array<char, 24> SizeText(std::int64_t bytes) {
    std::array<char, 24> text{};
    // Adding half a kilobyte rounds to the nearest: 535,600 bytes read "536 kB", while 2,100,000
    // take the other branch and read "2.1 MB".
    if (bytes < kBytesPerMegabyte)
        std::snprintf(text.data(), text.size(), "%lld kB",
                      static_cast<long long>((bytes + kBytesPerKilobyte / 2) / kBytesPerKilobyte));
    else
        std::snprintf(text.data(), text.size(), "%.1f MB",
                      static_cast<double>(bytes) / static_cast<double>(kBytesPerMegabyte));
    return text;
}

// "1 picture dropped", "12 pictures dropped".
std::array<char, 40> DroppedText(std::int64_t count) {
    std::array<char, 40> text{};
    std::snprintf(text.data(), text.size(), "%lld %s dropped", static_cast<long long>(count),
                  count == 1 ? "picture" : "pictures");
    return text;
}

} // namespace

CViewRecording::CViewRecording(RecordClock clock) : m_recorder(std::move(clock)) {}

CViewRecording::~CViewRecording() {
    // Clears only the flags; m_recorder is destroyed right after this body, as a member.
    Release();
}

bool CViewRecording::Start(const std::filesystem::path& folder, bool withSound) {
    // Stops a recording still running, which sets m_saving; the next line clears it again, so
    // EndTick gives no note for that earlier file.
    Stop();
    m_saving = false; // the file is still completed, without a note
    m_failure.clear();
    if (!m_recorder.Start(folder, withSound)) {
        m_failure = kFailedPrefix + m_recorder.Status().error;
        return false;
    }
    // Set only once the recorder has started, so after a failed start TakePicture and TakeSound
    // pass nothing on.
    m_recording = true;
    m_withSound = withSound;
    return true;
}

void CViewRecording::Stop() {
    // A second Stop changes nothing: a file being saved stays in that phase, and a finished one is
    // not announced again.
    if (!m_recording)
        return;
    Release();
    m_recorder.Stop();
    m_saving = true;
}

std::string CViewRecording::EndTick() {
    // The recorder has ended by itself; Stop moves the view to the saving phase, where the error
    // is picked up below.
    if (m_recording && !m_recorder.Status().recording)
        Stop();
    if (!m_saving)
        return {};
    const RecordStatus status = m_recorder.Status();
    // m_saving stays set, so the next tick asks again.
    if (status.finishing)
        return {};
    // Cleared before the outcome is looked at, so that a note or a failure is reported once.
    m_saving = false;
    if (!status.error.empty()) {
        m_failure = kFailedPrefix + status.error;
        return {};
    }
    std::string note = kRecordedPrefix + m_recorder.File().filename().string() + ", " +
                       LengthText(status.elapsed).data() + ", " + SizeText(status.bytes).data();
    if (status.picturesDropped > 0) {
        note += ", ";
        note += DroppedText(status.picturesDropped).data();
    }
    return note;
}

void CViewRecording::Release() {
    m_recording = false;
    m_withSound = false;
}

void CViewRecording::TakePicture(const PhotoBuffer& picture) {
    if (m_recording)
        m_recorder.PushPicture(picture);
}

void CViewRecording::TakeSound(std::span<const std::uint8_t> pcm) {
    if (m_recording && m_withSound && !pcm.empty())
        m_recorder.PushSound(pcm);
}

void CViewRecording::AddStatus(CStatusLine& line) const {
    // Never shown together with the REC parts: Stop clears m_recording before setting m_saving,
    // and Start clears m_saving before setting m_recording.
    if (m_saving) {
        line.Add("%s%s", kSavingPrefix, m_recorder.File().filename().c_str());
        line.KeepWhole();
    }
    if (!m_recording)
        return;
    const RecordStatus status = m_recorder.Status();
    line.Add("REC %s", LengthText(status.elapsed).data());
    line.Add("%s", SizeText(status.bytes).data());
    if (status.picturesDropped > 0)
        line.Add("%s", DroppedText(status.picturesDropped).data());
    // Marks everything on the line so far, so parts that the caller added earlier are kept whole
    // too.
    line.KeepWhole();
}
