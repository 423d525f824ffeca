// SPDX-License-Identifier: MIT
// The UI thread only copies into the queues' slots and moves a counter; the worker sleeps on that counter,
// takes pictures and sound in the order they arrived, and alone touches the writer while it runs.
#include "record/Recorder.h"

#include "record/MatroskaWriter.h"
#include "record/RecordingFile.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Encoding gives way to the UI and the sound output when the cores are busy.
constexpr int kWorkerNice = 10;

std::int64_t PairsAt(std::int64_t micros) {
    return micros * kAudioSampleRate / 1'000'000;
}

} // namespace

CRecorder::CRecorder(RecordClock clock) : m_clock(std::move(clock)) {}

CRecorder::~CRecorder() {
    Stop();
}

bool CRecorder::Start(const std::filesystem::path& folder, bool withSound) {
    Stop();
    m_error.clear();
    m_stopMicros = 0;
    m_picturesDropped = 0;
    m_soundLost = 0;
    m_bytes = 0;
    m_pictures = 0;

    NewRecordingFile file = CreateRecordingFile(folder, std::chrono::system_clock::now());
    m_file = file.path;
    if (file.path.empty()) {
        m_error = file.error;
        return false;
    }
    auto writer = std::make_unique<CMatroskaWriter>();
    if (!writer->Open(file.path, withSound)) {
        m_error = writer->Error();
        writer.reset();
        std::error_code ignored;
        std::filesystem::remove(file.path, ignored);
        return false;
    }
    if (!m_queues)
        m_queues = std::make_unique<Queues>();
    m_queues->pictures.Clear();
    m_queues->sound.Clear();
    m_bytes = writer->Bytes();
    m_writer = std::move(writer);
    m_withSound = withSound;
    m_stopping = false;
    m_failed = false;
    m_start = m_clock();
    m_worker = std::thread(&CRecorder::Run, this);
    m_running = true;
    return true;
}

bool CRecorder::PushPicture(const PhotoBuffer& picture) {
    if (!m_running || m_failed.load(std::memory_order_relaxed))
        return false;
    auto& ring = m_queues->pictures;
    if (ring.FreeSlots() == 0) {
        ++m_picturesDropped;
        return false;
    }
    PictureSlot& slot = ring.Back(0);
    slot.micros = Now();
    slot.pixels = picture;
    ring.Publish(1);
    Wake();
    return true;
}

bool CRecorder::PushSound(std::span<const std::uint8_t> pcm) {
    if (!m_running || !m_withSound || m_failed.load(std::memory_order_relaxed))
        return false;
    const std::size_t bytes = pcm.size() - pcm.size() % kPairBytes;
    if (bytes == 0)
        return true;
    const std::size_t pieces = (bytes + kSoundSlotBytes - 1) / kSoundSlotBytes;
    auto& ring = m_queues->sound;
    if (ring.FreeSlots() < pieces) {
        m_soundLost += static_cast<std::int64_t>(bytes / kPairBytes);
        return false;
    }
    const std::int64_t micros = Now();
    for (std::size_t k = 0, offset = 0; k < pieces; ++k) {
        SoundSlot& slot = ring.Back(k);
        slot.bytes = std::min(kSoundSlotBytes, bytes - offset);
        std::memcpy(slot.pcm.data(), pcm.data() + offset, slot.bytes);
        offset += slot.bytes;
        slot.micros = micros;
        slot.pairsAfter = static_cast<std::int64_t>((bytes - offset) / kPairBytes);
        slot.lostBefore = k == 0 ? m_soundLost : 0;
    }
    m_soundLost = 0;
    ring.Publish(pieces);
    Wake();
    return true;
}

bool CRecorder::Stop() {
    if (!m_running)
        return true;
    m_stopMicros = Now();
    m_stopping.store(true, std::memory_order_release);
    Wake();
    m_worker.join();
    m_running = false;
    return !m_failed.load();
}

RecordStatus CRecorder::Status() const {
    RecordStatus status;
    const bool failed = m_failed.load(std::memory_order_acquire);
    status.recording = m_running && !failed;
    status.elapsed = std::chrono::milliseconds((m_running ? Now() : m_stopMicros) / 1000);
    status.bytes = m_bytes.load(std::memory_order_relaxed);
    status.pictures = m_pictures.load(std::memory_order_relaxed);
    status.picturesDropped = m_picturesDropped;
    if (!m_running || failed)
        status.error = m_error;
    return status;
}

std::int64_t CRecorder::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(m_clock() - m_start).count();
}

void CRecorder::Wake() {
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_one();
}

void CRecorder::Run() {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    CAudioTimeline timeline;
    bool written = true;
    for (;;) {
        const std::uint32_t seen = m_wake.load(std::memory_order_acquire);
        // Read before draining, so that everything pushed before Stop is written.
        const bool stopping = m_stopping.load(std::memory_order_acquire);
        written = Drain(timeline);
        if (!written || stopping)
            break;
        m_wake.wait(seen, std::memory_order_acquire);
    }
    if (written)
        written = m_writer->WriteSilence(timeline.PadTo(PairsAt(m_stopMicros))) &&
                  m_writer->Finish(m_stopMicros / 1000);
    m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
    if (!written) {
        m_error = m_writer->Error();
        m_failed.store(true, std::memory_order_release);
    }
    m_writer.reset();
}

// Writes everything queued, pictures and sound in the order they arrived.
bool CRecorder::Drain(CAudioTimeline& timeline) {
    auto& pictures = m_queues->pictures;
    auto& sound = m_queues->sound;
    for (;;) {
        PictureSlot* picture = pictures.Front();
        SoundSlot* pcm = sound.Front();
        if (!picture && !pcm)
            return true;
        if (picture && (!pcm || picture->micros <= pcm->micros)) {
            if (!m_writer->WritePicture(picture->pixels, picture->micros / 1000))
                return false;
            pictures.Pop();
            m_pictures.fetch_add(1, std::memory_order_relaxed);
        } else {
            if (!WriteSound(*pcm, timeline))
                return false;
            sound.Pop();
        }
        m_bytes.store(m_writer->Bytes(), std::memory_order_relaxed);
    }
}

bool CRecorder::WriteSound(const SoundSlot& slot, CAudioTimeline& timeline) {
    const auto pairs = static_cast<std::int64_t>(slot.bytes / kPairBytes);
    const AudioPlacement placement =
        timeline.Place(pairs, PairsAt(slot.micros) - slot.pairsAfter, slot.lostBefore);
    const auto skip = static_cast<std::size_t>(placement.skip) * kPairBytes;
    return m_writer->WriteSilence(placement.silence) &&
           m_writer->WriteSound(std::span<const std::uint8_t>(slot.pcm.data() + skip, slot.bytes - skip));
}
