// SPDX-License-Identifier: MIT
// Audio playback through the wave output. The UI thread queues buffers and the output's thread frees them;
// the atomic count is all they share.
#include "audio/Audio.h"

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

HWAVEOUT g_audioOut = nullptr;
std::atomic<std::int32_t> g_audioQueued{0};

namespace {

constexpr auto kCloseLook = std::chrono::milliseconds(100);

WAVEFORMATEX OutputFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kAudioChannels;
    format.nSamplesPerSec = kAudioSampleRate;
    format.nBlockAlign = kAudioChannels * kAudioBitsPerSample / 8;
    format.nAvgBytesPerSec = kAudioSampleRate * format.nBlockAlign;
    format.wBitsPerSample = kAudioBitsPerSample;
    return format;
}

} // namespace

bool AudioOpen() {
    AudioClose();
    const WAVEFORMATEX format = OutputFormat();
    if (waveOutOpen(&g_audioOut, 0, &format, &AudioBufferDone, 0, CALLBACK_FUNCTION) == MMSYSERR_NOERROR)
        return true;
    g_audioOut = nullptr;
    return false;
}

bool AudioIsOpen() {
    return g_audioOut != nullptr;
}

void AudioClose() {
    if (!AudioIsOpen())
        return;
    // Nothing is stopped or flushed: what is queued plays to its end, and the output's thread counts it off.
    while (g_audioQueued.load() > 0)
        std::this_thread::sleep_for(kCloseLook);
    waveOutClose(g_audioOut);
    g_audioOut = nullptr;
}

void AudioPlay(std::span<const std::uint8_t> frames, std::vector<std::uint8_t>& pcm) {
    pcm.clear();
    const std::size_t count = frames.size() / kAudioFrameSize;
    pcm.reserve(count * kAudioPcmSize);
    for (std::size_t i = 0; i < count; ++i) {
        const auto frame = frames.subspan(i * kAudioFrameSize).first<kAudioFrameSize>();
        // A frame that is not queued is lost; the ones after it are still offered.
        if (AudioIsOpen())
            AudioQueueFrame(frame);
        pcm.insert(pcm.end(), frame.begin() + kAudioFrameSkip, frame.end());
    }
}

void AudioDropQueued() {
    if (AudioIsOpen())
        waveOutReset(g_audioOut);
}

bool AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize> frame) {
    if (g_audioQueued.load() > kMostQueuedBeforeDrop)
        return false;
    auto header = std::make_unique<WAVEHDR>();
    auto data = std::make_unique_for_overwrite<char[]>(kAudioPcmSize);
    std::memcpy(data.get(), frame.data() + kAudioFrameSkip, kAudioPcmSize);
    header->lpData = data.get();
    header->dwBufferLength = kAudioPcmSize;

    if (waveOutPrepareHeader(g_audioOut, header.get(), sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return false;
    // Counted before the write: the buffer may be reported finished before waveOutWrite returns.
    ++g_audioQueued;
    if (waveOutWrite(g_audioOut, header.get(), sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        --g_audioQueued;
        waveOutUnprepareHeader(g_audioOut, header.get(), sizeof(WAVEHDR));
        return false;
    }
    // The output holds both until it reports the buffer finished; AudioBufferDone takes them back.
    data.release();
    header.release();
    return true;
}

void AudioBufferDone(HWAVEOUT out, unsigned message, std::uintptr_t, WAVEHDR* header, std::uintptr_t) {
    if (message != WOM_DONE || header == nullptr)
        return;
    waveOutUnprepareHeader(out, header, sizeof(WAVEHDR));
    {
        const std::unique_ptr<WAVEHDR> ownedHeader(header);
        const std::unique_ptr<char[]> ownedData(header->lpData);
    }
    // Counted off only once freed: AudioClose may close, and the program end, as soon as this reaches 0.
    --g_audioQueued;
}
