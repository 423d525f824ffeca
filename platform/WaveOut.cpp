// SPDX-License-Identifier: MIT
// Waveform output over ALSA: one thread per open output writes buffers in order and reports each once it has
// played out, judged by the PCM's delay. Also the buffer bookkeeping every output shares, and the test seam.
#include "platform/WaveOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

WaveOutFactory& Factory() {
    static WaveOutFactory factory;
    return factory;
}

// How much ALSA holds at most, and how much it gathers before it starts: a producer that delivers in bursts
// a quarter of a second apart then keeps the device fed without gaps.
constexpr unsigned kRingMicroseconds = 500'000;
constexpr unsigned kPeriodMicroseconds = 40'000;
constexpr unsigned kStartAheadMilliseconds = 400;
// A start that waits longer than this for more data starts anyway, so that every buffer plays in the end.
constexpr milliseconds kStartWait{300};
// Bounds on how long the thread sleeps before it looks at the device's position again.
constexpr milliseconds kShortestLook{1};
constexpr milliseconds kLongestLook{100};

// ALSA prints its errors to stderr unless told otherwise; a machine without sound must stay silent.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&IgnoreAlsaError); });
}

bool IsPlayablePcm(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nSamplesPerSec < 1000 || format.nSamplesPerSec > 192000)
        return false;
    const unsigned block = format.nChannels * format.wBitsPerSample / 8u;
    return format.nBlockAlign == block && format.nAvgBytesPerSec == format.nSamplesPerSec * block;
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};

// Sets the PCM up for the format; the result is the ring's size in frames, 0 when the device refuses.
snd_pcm_uframes_t Configure(snd_pcm_t* pcm, const WAVEFORMATEX& format) {
    snd_pcm_hw_params_t* rawHw = nullptr;
    if (snd_pcm_hw_params_malloc(&rawHw) < 0)
        return 0;
    const std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree> hw(rawHw);
    unsigned ringTime = kRingMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    const snd_pcm_format_t sampleFormat =
        format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if (snd_pcm_hw_params_any(pcm, hw.get()) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw.get(), sampleFormat) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw.get(), format.nChannels) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, hw.get(), 1) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw.get(), format.nSamplesPerSec, 0) < 0 ||
        snd_pcm_hw_params_set_buffer_time_near(pcm, hw.get(), &ringTime, nullptr) < 0 ||
        snd_pcm_hw_params_set_period_time_near(pcm, hw.get(), &periodTime, nullptr) < 0 ||
        snd_pcm_hw_params(pcm, hw.get()) < 0)
        return 0;
    snd_pcm_uframes_t ring = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_hw_params_get_buffer_size(hw.get(), &ring) < 0 ||
        snd_pcm_hw_params_get_period_size(hw.get(), &period, nullptr) < 0 || ring == 0)
        return 0;

    snd_pcm_sw_params_t* rawSw = nullptr;
    if (snd_pcm_sw_params_malloc(&rawSw) < 0)
        return 0;
    const std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree> sw(rawSw);
    const auto startAhead =
        std::min<snd_pcm_uframes_t>(ring, format.nSamplesPerSec * kStartAheadMilliseconds / 1000u);
    if (snd_pcm_sw_params_current(pcm, sw.get()) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), startAhead) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw.get(), std::max<snd_pcm_uframes_t>(period, 1)) < 0 ||
        snd_pcm_sw_params(pcm, sw.get()) < 0)
        return 0;
    return ring;
}

class AlsaWaveOut final : public WaveOutDevice {
  public:
    AlsaWaveOut(PcmHandle pcm, const WAVEFORMATEX& format, WAVEOUTPROC callback, std::uintptr_t instance)
        : WaveOutDevice(callback, instance), m_pcm(std::move(pcm)), m_frameBytes(format.nBlockAlign),
          m_rate(format.nSamplesPerSec), m_thread([this](std::stop_token stop) { Run(stop); }) {}

    ~AlsaWaveOut() override { Stop(); }

  protected:
    MMRESULT Enqueue(WAVEHDR& header) override {
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(&header);
        }
        m_wake.notify_one();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Discard() override {
        {
            std::lock_guard lock(m_mutex);
            // Only what came before: a buffer written after the reset is not part of it.
            m_dropping.insert(m_dropping.end(), m_pending.begin(), m_pending.end());
            m_pending.clear();
            m_dropAsked = true;
        }
        m_wake.notify_one();
        return MMSYSERR_NOERROR;
    }

    void Stop() override {
        if (m_thread.joinable()) {
            m_thread.request_stop();
            m_thread.join();
        }
    }

  private:
    struct InFlight {
        WAVEHDR* header;
        std::uint64_t end; // frames written up to and including this buffer
    };

    void Run(std::stop_token stop);
    // The device's queue emptied and every buffer before the reset reported.
    void Drop(std::deque<WAVEHDR*> notWritten);
    void WriteBuffer(WAVEHDR& header, const std::stop_token& stop);
    // Reports every buffer that has played out; the result is how long to sleep before looking again.
    milliseconds ReportPlayed();
    std::uint64_t PlayedFrames();
    void Recover(int error);

    PcmHandle m_pcm;
    const unsigned m_frameBytes;
    const unsigned m_rate;

    // Shared with the writers, under the mutex.
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<WAVEHDR*> m_pending;
    std::deque<WAVEHDR*> m_dropping; // taken from m_pending by a reset, never written
    bool m_dropAsked = false;

    // The output thread's own.
    std::deque<InFlight> m_inFlight;
    std::uint64_t m_written = 0;
    std::optional<Clock::time_point> m_waitingSince;
    // A device that failed for good swallows buffers, so that every one is still reported.
    bool m_broken = false;

    std::jthread m_thread; // last: it starts once everything above exists, and is joined first
};

void AlsaWaveOut::Run(std::stop_token stop) {
    milliseconds nextLook{0};
    for (;;) {
        WAVEHDR* next = nullptr;
        std::optional<std::deque<WAVEHDR*>> dropped;
        {
            std::unique_lock lock(m_mutex);
            const auto hasWork = [this] {
                return !m_pending.empty() || m_dropAsked;
            };
            if (m_inFlight.empty())
                m_wake.wait(lock, stop, hasWork);
            else
                m_wake.wait_for(lock, stop, nextLook, hasWork);
            if (stop.stop_requested())
                return;
            if (m_dropAsked) {
                dropped = std::exchange(m_dropping, {});
                m_dropAsked = false;
            } else if (!m_pending.empty()) {
                next = m_pending.front();
                m_pending.pop_front();
            }
        }
        if (dropped)
            Drop(std::move(*dropped));
        if (next != nullptr)
            WriteBuffer(*next, stop);
        nextLook = ReportPlayed();
    }
}

void AlsaWaveOut::Drop(std::deque<WAVEHDR*> notWritten) {
    if (!m_broken && (snd_pcm_drop(m_pcm.get()) < 0 || snd_pcm_prepare(m_pcm.get()) < 0))
        m_broken = true;
    m_waitingSince.reset();
    // In the order written: what the device held first, then what never reached it.
    while (!m_inFlight.empty()) {
        WAVEHDR& header = *m_inFlight.front().header;
        m_inFlight.pop_front();
        Finish(header);
    }
    for (WAVEHDR* header : notWritten)
        Finish(*header);
}

void AlsaWaveOut::WriteBuffer(WAVEHDR& header, const std::stop_token& stop) {
    const char* data = header.lpData;
    auto left = static_cast<snd_pcm_uframes_t>(header.dwBufferLength / m_frameBytes);
    while (left > 0 && !m_broken && !stop.stop_requested()) {
        const snd_pcm_sframes_t written = snd_pcm_writei(m_pcm.get(), data, left);
        if (written > 0) {
            data += static_cast<std::size_t>(written) * m_frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(written);
            m_written += static_cast<std::uint64_t>(written);
        } else if (written == 0 || written == -EAGAIN) {
            if (const int waited = snd_pcm_wait(m_pcm.get(), static_cast<int>(kLongestLook.count()));
                waited < 0)
                Recover(waited);
        } else {
            Recover(static_cast<int>(written));
        }
    }
    m_inFlight.push_back({&header, m_written});
}

std::uint64_t AlsaWaveOut::PlayedFrames() {
    if (m_broken)
        return m_written;
    snd_pcm_sframes_t delay = 0;
    if (const int error = snd_pcm_delay(m_pcm.get(), &delay); error < 0) {
        // Starved or suspended: everything written has played out (or is lost); ready it for more.
        Recover(error);
        return m_written;
    }
    const auto queued = static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
    return m_written - std::min(queued, m_written);
}

void AlsaWaveOut::Recover(int error) {
    if (snd_pcm_recover(m_pcm.get(), error, 1) < 0)
        m_broken = true;
}

milliseconds AlsaWaveOut::ReportPlayed() {
    const std::uint64_t played = PlayedFrames();
    while (!m_inFlight.empty() && m_inFlight.front().end <= played) {
        WAVEHDR& header = *m_inFlight.front().header;
        m_inFlight.pop_front();
        Finish(header);
    }
    if (m_inFlight.empty()) {
        m_waitingSince.reset();
        return milliseconds{0};
    }
    if (m_broken || snd_pcm_state(m_pcm.get()) != SND_PCM_STATE_PREPARED) {
        m_waitingSince.reset();
    } else {
        // Less than the start amount has come; start anyway once the first of it has waited long enough.
        const Clock::time_point now = Clock::now();
        if (!m_waitingSince)
            m_waitingSince = now;
        if (now - *m_waitingSince < kStartWait)
            return std::clamp(std::chrono::ceil<milliseconds>(*m_waitingSince + kStartWait - now),
                              kShortestLook, kStartWait);
        m_waitingSince.reset();
        if (const int error = snd_pcm_start(m_pcm.get()); error < 0)
            Recover(error);
    }
    const std::uint64_t toPlay = m_inFlight.front().end - std::min(played, m_inFlight.front().end);
    return std::clamp(milliseconds(toPlay * 1000 / m_rate + 1), kShortestLook, kLongestLook);
}

MMRESULT OpenAlsa(const WAVEFORMATEX& format, WAVEOUTPROC callback, std::uintptr_t instance,
                  std::unique_ptr<WaveOutDevice>& device) {
    SilenceAlsa();
    snd_pcm_t* raw = nullptr;
    // Non-blocking open: a device held by another program fails at once instead of hanging the caller.
    if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 || raw == nullptr)
        return MMSYSERR_NODRIVER;
    PcmHandle pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0)
        return MMSYSERR_NODRIVER;
    if (Configure(pcm.get(), format) == 0)
        return WAVERR_BADFORMAT;
    device = std::make_unique<AlsaWaveOut>(std::move(pcm), format, callback, instance);
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT WaveOutDevice::Prepare(WAVEHDR& header) {
    if (header.lpData == nullptr && header.dwBufferLength != 0)
        return MMSYSERR_INVALPARAM;
    if ((header.dwFlags & WHDR_PREPARED) != 0)
        return MMSYSERR_NOERROR;
    if (const MMRESULT result = CheckPrepare(header); result != MMSYSERR_NOERROR)
        return result;
    header.dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::Write(WAVEHDR& header) {
    if ((header.dwFlags & WHDR_PREPARED) == 0)
        return WAVERR_UNPREPARED;
    if ((header.dwFlags & WHDR_INQUEUE) != 0)
        return MMSYSERR_INVALPARAM;
    header.dwFlags = (header.dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    ++m_outstanding;
    if (const MMRESULT result = Enqueue(header); result != MMSYSERR_NOERROR) {
        --m_outstanding;
        header.dwFlags &= ~WHDR_INQUEUE;
        return result;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::Unprepare(WAVEHDR& header) {
    if ((header.dwFlags & WHDR_INQUEUE) != 0)
        return WAVERR_STILLPLAYING;
    header.dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDevice::Close() {
    if (m_outstanding.load() > 0)
        return WAVERR_STILLPLAYING;
    Stop();
    return MMSYSERR_NOERROR;
}

void WaveOutDevice::Notify(unsigned message, WAVEHDR* header) {
    m_callback(this, message, m_instance, header, 0);
}

void WaveOutDevice::Finish(WAVEHDR& header) {
    const WAVEOUTPROC callback = m_callback;
    const std::uintptr_t instance = m_instance;
    header.dwFlags = (header.dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    --m_outstanding;
    callback(this, WOM_DONE, instance, &header, 0);
}

void SetWaveOutFactory(WaveOutFactory factory) {
    Factory() = std::move(factory);
}

MMRESULT waveOutOpen(HWAVEOUT* out, unsigned deviceId, const WAVEFORMATEX* format, WAVEOUTPROC callback,
                     std::uintptr_t instance, std::uint32_t flags) {
    if (out == nullptr || format == nullptr)
        return MMSYSERR_INVALPARAM;
    *out = nullptr;
    if (flags != CALLBACK_FUNCTION || callback == nullptr)
        return MMSYSERR_INVALFLAG;
    if (deviceId != 0 && deviceId != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    if (!IsPlayablePcm(*format))
        return WAVERR_BADFORMAT;
    std::unique_ptr<WaveOutDevice> device;
    if (const WaveOutFactory& factory = Factory()) {
        device = factory(*format, callback, instance);
        if (device == nullptr)
            return MMSYSERR_NODRIVER;
    } else if (const MMRESULT result = OpenAlsa(*format, callback, instance, device);
               result != MMSYSERR_NOERROR) {
        return result;
    }
    // The handle owns the output until waveOutClose.
    *out = device.release();
    (*out)->Notify(WOM_OPEN, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT out, WAVEHDR* header, unsigned headerSize) {
    if (out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    return out->Prepare(*header);
}

MMRESULT waveOutWrite(HWAVEOUT out, WAVEHDR* header, unsigned headerSize) {
    if (out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    return out->Write(*header);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT out, WAVEHDR* header, unsigned headerSize) {
    if (out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (header == nullptr || headerSize < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    return out->Unprepare(*header);
}

MMRESULT waveOutReset(HWAVEOUT out) {
    if (out == nullptr)
        return MMSYSERR_INVALHANDLE;
    return out->Reset();
}

MMRESULT waveOutClose(HWAVEOUT out) {
    if (out == nullptr)
        return MMSYSERR_INVALHANDLE;
    if (const MMRESULT result = out->Close(); result != MMSYSERR_NOERROR)
        return result;
    out->Notify(WOM_CLOSE, nullptr);
    delete out;
    return MMSYSERR_NOERROR;
}
