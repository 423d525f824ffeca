// SPDX-License-Identifier: MIT
// The UI thread only creates the file's name, starts a thread, copies into the queues' slots and moves
// counters. A stopped recording's worker is joined once it says it is done, never waited for here.
#include "record/Recorder.h"

#include "record/RecordingFile.h"

#include <algorithm>
#include <cstring>

// The queues' first pages cost milliseconds to fault in: here, not in Ctrl+R.
CRecorder::CRecorder(RecordClock clock)
    : m_clock(std::move(clock)), m_spare(std::make_unique<RecordingChannel>()) {}

CRecorder::~CRecorder() {
    // A std::thread destroyed while still joinable ends the program, so every worker is joined
    // before the members go.
    Finish();
}

bool CRecorder::Start(const std::filesystem::path& folder, bool withSound) {
    Stop();
    // The old worker may still be writing. Its thread and channel move together because the thread
    // holds only a raw pointer to the channel.
    if (m_current.channel)
        m_finishing.push_back(std::move(m_current));
    m_current = {};
    // Comes before TakeChannel so that a finished worker's channel can serve this recording
    // instead of a new allocation.
    Reap();
    m_startError.clear();
    m_stopMicros = 0;
    m_picturesDropped = 0;
    m_soundLost = 0;

    NewRecordingFile file = CreateRecordingFile(folder, std::chrono::system_clock::now());
    m_file = file.path;
    if (file.path.empty()) {
        m_startError = file.error;
        return false;
    }
    m_current.channel = TakeChannel();
    m_withSound = withSound;
    m_start = m_clock();
    m_stopped = false;
    m_current.thread = std::thread([channel = m_current.channel.get(), path = file.path, withSound] {
        CRecordingWorker worker(path, withSound);
        worker.Run(*channel);
    });
    return true;
}

std::unique_ptr<RecordingChannel> CRecorder::TakeChannel() {
    std::unique_ptr<RecordingChannel> channel = std::move(m_spare);
    if (!channel)
        channel = std::make_unique<RecordingChannel>();
    // A spare may have served an earlier recording, so its state is cleared before the new thread
    // can see it.
    channel->Reset();
    return channel;
}

void CRecorder::Reap() {
    for (auto worker = m_finishing.begin(); worker != m_finishing.end();) {
        // Only a worker that has set done is joined, which keeps the wait short; the others stay
        // listed for a later call.
        if (!worker->channel->done.load(std::memory_order_acquire)) {
            ++worker;
            continue;
        }
        if (worker->thread.joinable())
            worker->thread.join();
        if (!m_spare)
            m_spare = std::move(worker->channel);
        worker = m_finishing.erase(worker);
    }
}

bool CRecorder::PushPicture(const PhotoBuffer& picture) {
    // m_stopped is tested first: after a failed Start it is true and there is no channel to look
    // at.
    if (m_stopped || m_current.channel->failed.load(std::memory_order_relaxed))
        return false;
    auto& ring = m_current.channel->pictures;
    if (ring.FreeSlots() == 0) {
        ++m_picturesDropped;
        return false;
    }
    PictureSlot& slot = ring.FreeSlot(0);
    slot.micros = Now();
    slot.pixels = picture;
    ring.Publish(1);
    m_current.channel->Wake();
    return true;
}

bool CRecorder::PushSound(std::span<const std::uint8_t> pcm) {
    if (m_stopped || !m_withSound || m_current.channel->failed.load(std::memory_order_relaxed))
        return false;
    const std::size_t bytes = pcm.size() - pcm.size() % kPairBytes;
    if (bytes == 0)
        return true;
    // Rounds up, so a last piece that only partly fills its slot still gets one.
    const std::size_t pieces = (bytes + kSoundSlotBytes - 1) / kSoundSlotBytes;
    auto& ring = m_current.channel->sound;
    // A batch goes in whole or not at all. The pairs of a refused one add up in m_soundLost and
    // travel with the next batch that fits.
    if (ring.FreeSlots() < pieces) {
        m_soundLost += static_cast<std::int64_t>(bytes / kPairBytes);
        return false;
    }
    const std::int64_t micros = Now();
    for (std::size_t k = 0, offset = 0; k < pieces; ++k) {
        SoundSlot& slot = ring.FreeSlot(k);
        slot.bytes = std::min(kSoundSlotBytes, bytes - offset);
        std::memcpy(slot.pcm.data(), pcm.data() + offset, slot.bytes);
        offset += slot.bytes;
        slot.micros = micros;
        // All pieces share one arrival time, so each also says how many pairs of the batch follow
        // it. If a slot held 400 pairs, a batch of 1000 would give 600, 200 and 0.
        slot.pairsAfter = static_cast<std::int64_t>((bytes - offset) / kPairBytes);
        // Only the first piece carries the loss, or the gap would be counted once per piece.
        slot.lostBefore = k == 0 ? m_soundLost : 0;
    }
    m_soundLost = 0;
    ring.Publish(pieces);
    m_current.channel->Wake();
    return true;
}

void CRecorder::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopMicros = Now();
    // Stored ahead of the release store to stopping, so a thread that sees stopping through an
    // acquire load also sees this time.
    m_current.channel->stopMicros.store(m_stopMicros, std::memory_order_relaxed);
    m_current.channel->stopping.store(true, std::memory_order_release);
    m_current.channel->Wake();
}

bool CRecorder::Finish() {
    Stop();
    for (Worker& worker : m_finishing)
        if (worker.thread.joinable())
            worker.thread.join();
    m_finishing.clear();
    if (m_current.thread.joinable())
        m_current.thread.join();
    // Reports on the latest recording only; having no channel, as after a failed Start, counts as
    // success.
    return !m_current.channel || !m_current.channel->failed.load();
}

RecordStatus CRecorder::Status() const {
    RecordStatus status;
    status.picturesDropped = m_picturesDropped;
    const RecordingChannel* channel = m_current.channel.get();
    if (!channel) {
        status.error = m_startError;
        return status;
    }
    // The error text is read only once this acquire load has returned true.
    const bool failed = channel->failed.load(std::memory_order_acquire);
    const bool done = channel->done.load(std::memory_order_acquire);
    status.recording = !m_stopped && !failed;
    status.finishing = m_stopped && !done;
    // Frozen at the stop time once stopped, and cut to whole milliseconds: 1234567 microseconds
    // give 1234.
    status.elapsed = std::chrono::milliseconds((m_stopped ? m_stopMicros : Now()) / 1000);
    status.bytes = channel->bytes.load(std::memory_order_relaxed);
    status.pictures = channel->picturesWritten.load(std::memory_order_relaxed);
    if (failed)
        status.error = channel->error;
    return status;
}

std::int64_t CRecorder::Now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(m_clock() - m_start).count();
}
