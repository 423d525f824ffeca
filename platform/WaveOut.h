// SPDX-License-Identifier: MIT
// Waveform output: open an output with a completion function, prepare, write and un-prepare buffers, close.
// Device 0 is ALSA's "default" PCM; tests may put another output behind the same calls. No recording.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

using MMRESULT = unsigned;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Notification codes passed to the completion function.
inline constexpr unsigned WOM_OPEN = 955;
inline constexpr unsigned WOM_CLOSE = 956;
inline constexpr unsigned WOM_DONE = 957;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint32_t CALLBACK_FUNCTION = 0x00030000;
inline constexpr unsigned WAVE_MAPPER = ~0u;

struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

// Buffer flags, kept by the output.
inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// One buffer of samples. The caller owns the header and its data; the output holds a pointer to both from
// waveOutWrite until it reports the buffer finished.
struct WAVEHDR {
    char* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::uint32_t dwFlags = 0;
    std::uintptr_t dwUser = 0;
};

class WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

// Called with WOM_OPEN and WOM_CLOSE on the thread that opens and closes, and with WOM_DONE and the
// finished buffer's header on the output's own thread, once for each buffer written.
using WAVEOUTPROC = void (*)(HWAVEOUT out, unsigned message, std::uintptr_t instance, WAVEHDR* header,
                             std::uintptr_t reserved);

MMRESULT waveOutOpen(HWAVEOUT* out, unsigned deviceId, const WAVEFORMATEX* format, WAVEOUTPROC callback,
                     std::uintptr_t instance, std::uint32_t flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT out, WAVEHDR* header, unsigned headerSize);
MMRESULT waveOutWrite(HWAVEOUT out, WAVEHDR* header, unsigned headerSize);
// Refused with WAVERR_STILLPLAYING while the buffer is queued; may be called from the completion function.
MMRESULT waveOutUnprepareHeader(HWAVEOUT out, WAVEHDR* header, unsigned headerSize);
// Drops every buffer written so far, played or not, and what the device still holds of them; each is
// reported finished on the output's thread. Unlike Windows' reset it returns at once: the caller need not
// wait for a device in the middle of a write. Buffers written after it play as usual.
MMRESULT waveOutReset(HWAVEOUT out);
// Refused with WAVERR_STILLPLAYING while any buffer is outstanding; on success the handle is gone.
MMRESULT waveOutClose(HWAVEOUT out);

// What an output does with written buffers; the bookkeeping of flags and the outstanding count is shared.
class WaveOutDevice {
  public:
    WaveOutDevice(WAVEOUTPROC callback, std::uintptr_t instance)
        : m_callback(callback), m_instance(instance) {}
    virtual ~WaveOutDevice() = default;
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    MMRESULT Prepare(WAVEHDR& header);
    MMRESULT Write(WAVEHDR& header);
    MMRESULT Unprepare(WAVEHDR& header);
    MMRESULT Reset() { return Discard(); }
    // Stops the output; refused while buffers are outstanding.
    MMRESULT Close();
    // Buffers written and not yet reported finished.
    int Outstanding() const { return m_outstanding.load(); }
    void Notify(unsigned message, WAVEHDR* header);

  protected:
    // Hands a written buffer to the output, which must later pass it to Finish exactly once.
    virtual MMRESULT Enqueue(WAVEHDR& header) = 0;
    // Ends the output's work once nothing is outstanding; waits for a report still under way.
    virtual void Stop() = 0;
    // Drops every buffer handed over so far; each must still reach Finish exactly once.
    virtual MMRESULT Discard() = 0;
    virtual MMRESULT CheckPrepare(const WAVEHDR&) { return MMSYSERR_NOERROR; }
    // Marks the buffer done and reports it. The count drops before the completion function runs, so a
    // caller woken by the last report can close at once; the output is not touched after the report.
    void Finish(WAVEHDR& header);

  private:
    WAVEOUTPROC m_callback;
    std::uintptr_t m_instance;
    std::atomic<int> m_outstanding{0};
};

// Test seam: while set, waveOutOpen asks this for its output instead of opening ALSA (nullptr: no device).
// The program never sets it.
using WaveOutFactory = std::function<std::unique_ptr<WaveOutDevice>(
    const WAVEFORMATEX& format, WAVEOUTPROC callback, std::uintptr_t instance)>;
void SetWaveOutFactory(WaveOutFactory factory);
