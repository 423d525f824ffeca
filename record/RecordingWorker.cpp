// SPDX-License-Identifier: MIT
// The worker sleeps on the channel's wake counter and takes pictures and sound in the order they arrived.
// Opening the encoders and completing the file take tens of milliseconds each, which is why they are here.
#include "record/RecordingWorker.h"

#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace {

// Encoding gives way to the UI and the sound output when the cores are busy.
constexpr int kWorkerNice = 10;

std::int64_t PairsAt(std::int64_t micros) {
    return micros * kAudioSampleRate / 1'000'000;
}

} // namespace

void RecordingChannel::Reset() {
    pictures.Clear();
    sound.Clear();
    wake = 0;
    stopping = false;
    stopMicros = 0;
    failed = false;
    done = false;
    bytes = 0;
    picturesWritten = 0;
    error.clear();
}

void RecordingChannel::Wake() {
    wake.fetch_add(1, std::memory_order_release);
    wake.notify_one();
}

CRecordingWorker::CRecordingWorker(std::filesystem::path file, bool withSound)
    : m_file(std::move(file)), m_withSound(withSound) {}

void CRecordingWorker::Run(RecordingChannel& channel) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    if (!m_writer.Open(m_file, m_withSound)) {
        Failed(channel);
        std::error_code ignored;
        std::filesystem::remove(m_file, ignored);
        channel.done.store(true, std::memory_order_release);
        return;
    }
    channel.bytes.store(m_writer.Bytes(), std::memory_order_relaxed);
    bool written = true;
    for (;;) {
        const std::uint32_t seen = channel.wake.load(std::memory_order_acquire);
        // Read before draining, so that everything pushed before the stop is written.
        const bool stopping = channel.stopping.load(std::memory_order_acquire);
        written = Drain(channel);
        if (!written || stopping)
            break;
        channel.wake.wait(seen, std::memory_order_acquire);
    }
    if (written) {
        const std::int64_t end = channel.stopMicros.load(std::memory_order_relaxed);
        written = m_writer.WriteSilence(m_timeline.PadTo(PairsAt(end))) && m_writer.Finish(end / 1000);
    }
    channel.bytes.store(m_writer.Bytes(), std::memory_order_relaxed);
    if (!written)
        Failed(channel);
    channel.done.store(true, std::memory_order_release);
}

void CRecordingWorker::Failed(RecordingChannel& channel) {
    channel.error = m_writer.Error();
    channel.failed.store(true, std::memory_order_release);
}

// Writes everything queued, pictures and sound in the order they arrived.
bool CRecordingWorker::Drain(RecordingChannel& channel) {
    for (;;) {
        PictureSlot* picture = channel.pictures.Front();
        SoundSlot* pcm = channel.sound.Front();
        if (!picture && !pcm)
            return true;
        if (picture && (!pcm || picture->micros <= pcm->micros)) {
            if (!m_writer.WritePicture(picture->pixels, picture->micros / 1000))
                return false;
            channel.pictures.Pop();
            channel.picturesWritten.fetch_add(1, std::memory_order_relaxed);
        } else {
            if (!WriteSound(*pcm))
                return false;
            channel.sound.Pop();
        }
        channel.bytes.store(m_writer.Bytes(), std::memory_order_relaxed);
    }
}

bool CRecordingWorker::WriteSound(const SoundSlot& slot) {
    const auto pairs = static_cast<std::int64_t>(slot.bytes / kPairBytes);
    const AudioPlacement placement =
        m_timeline.Place(pairs, PairsAt(slot.micros) - slot.pairsAfter, slot.lostBefore);
    const auto skip = static_cast<std::size_t>(placement.skip) * kPairBytes;
    return m_writer.WriteSilence(placement.silence) &&
           m_writer.WriteSound(std::span<const std::uint8_t>(slot.pcm.data() + skip, slot.bytes - skip));
}
