// SPDX-License-Identifier: MIT
// An ALSA playback device for tests that plays in real time without sound hardware: its position follows the
// monotonic clock from its start, it runs dry (an underrun) when nothing is left, and it writes every frame
// it takes to a file. Loaded by ALSA as PCM type velkaro_clock: pcm { type velkaro_clock file PATH log PATH
// }.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// Implements a playback device as ioplug callbacks around one heap object, made by the open
// function and deleted by Close. Transfer writes frames to the file and adds them to taken, while
// Pointer derives played from the clock and reports an underrun once it passes taken. Prepare
// clears both counts before a new run, and Start fixes the moment the position is measured from. A
// periodic timer descriptor makes poll return so that the position is looked at again; the totals
// reach the log on close.
struct ClockPcm {
    snd_pcm_ioplug_t io{};
    std::FILE* data = nullptr;
    std::string logPath;
    bool running = false;
    timespec startedAt{};
    std::uint64_t taken = 0; // frames handed over since the last prepare
    std::uint64_t played = 0;
    // Neither this nor underruns is cleared by Prepare, so both cover the device's whole life.
    int starts = 0;
    int underruns = 0;
};

ClockPcm& Of(snd_pcm_ioplug_t* io) {
    return *static_cast<ClockPcm*>(io->private_data);
}

// Rounds down to whole frames: 5 ms at 16000 gives 5,000,000 * 16000 / 1,000,000,000 = 80.
std::uint64_t FramesSince(const timespec& start, unsigned rate) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative: from 1.9 s to 2.1 s it is 1,000,000,000 -
    // 800,000,000 = 200,000,000.
    const std::int64_t nanoseconds = (static_cast<std::int64_t>(now.tv_sec) - start.tv_sec) * 1'000'000'000 +
                                     (now.tv_nsec - start.tv_nsec);
    return nanoseconds <= 0 ? 0 : static_cast<std::uint64_t>(nanoseconds) * rate / 1'000'000'000u;
}

// Leaves taken alone, because frames written before the start are the ones to be played first.
int Start(snd_pcm_ioplug_t* io) {
    ClockPcm& pcm = Of(io);
    clock_gettime(CLOCK_MONOTONIC, &pcm.startedAt);
    pcm.running = true;
    pcm.played = 0;
    ++pcm.starts;
    return 0;
}

// Keeps played, so Pointer goes on giving the last position it worked out.
int Stop(snd_pcm_ioplug_t* io) {
    Of(io).running = false;
    return 0;
}

int Prepare(snd_pcm_ioplug_t* io) {
    ClockPcm& pcm = Of(io);
    pcm.running = false;
    pcm.taken = 0;
    pcm.played = 0;
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    ClockPcm& pcm = Of(io);
    if (pcm.running) {
        pcm.played = FramesSince(pcm.startedAt, io->rate);
        // Having played exactly what was taken is still fine: with 1024 taken, 1024 passes and
        // 1025 is an underrun.
        if (pcm.played > pcm.taken) {
            // Cleared so that later calls don't count the same underrun again.
            pcm.running = false;
            ++pcm.underruns;
            return -EPIPE;
        }
    }
    // ALSA wants a position inside the ring buffer: frame 5000 of a 4096-frame buffer is 904.
    return static_cast<snd_pcm_sframes_t>(pcm.played % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    ClockPcm& pcm = Of(io);
    const unsigned frameBytes = io->channels * 2;
    // ALSA gives first and step in bits, hence the division: in 16-bit stereo the step is 32, so
    // offset 100 is byte 400. Area 0 is enough because interleaved channels share each frame.
    const auto* first =
        static_cast<const char*>(areas[0].addr) + (areas[0].first + areas[0].step * offset) / 8;
    std::fwrite(first, frameBytes, size, pcm.data);
    pcm.taken += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int PollRevents(snd_pcm_ioplug_t* io, pollfd* pfd, unsigned int nfds, unsigned short* revents) {
    std::uint64_t ticks = 0;
    // Reading takes the expirations off the timer; otherwise it would stay readable and poll would
    // return at once.
    if (nfds == 1 && (pfd[0].revents & POLLIN) != 0 && read(io->poll_fd, &ticks, sizeof ticks) < 0)
        return -errno;
    *revents = (pfd[0].revents & POLLIN) != 0 ? POLLOUT : 0;
    return 0;
}

// The descriptor is closed before the delete because io lives inside the deleted object.
int Close(snd_pcm_ioplug_t* io) {
    ClockPcm* pcm = &Of(io);
    if (std::FILE* log = std::fopen(pcm->logPath.c_str(), "w")) {
        std::fprintf(log, "starts %d underruns %d\n", pcm->starts, pcm->underruns);
        std::fclose(log);
    }
    std::fclose(pcm->data);
    close(io->poll_fd);
    delete pcm;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = Start;
    callbacks.stop = Stop;
    callbacks.prepare = Prepare;
    callbacks.pointer = Pointer;
    callbacks.transfer = Transfer;
    callbacks.poll_revents = PollRevents;
    callbacks.close = Close;
    return callbacks;
}();

} // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(velkaro_clock) {
    (void)root;
    const char* file = nullptr;
    const char* log = nullptr;
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "file") == 0)
            snd_config_get_string(entry, &file);
        if (std::strcmp(id, "log") == 0)
            snd_config_get_string(entry, &log);
    }
    // Checked before anything is allocated, so this return has nothing to release.
    if (stream != SND_PCM_STREAM_PLAYBACK || file == nullptr || log == nullptr)
        return -EINVAL;

    auto* pcm = new ClockPcm;
    pcm->logPath = log;
    pcm->data = std::fopen(file, "wb");
    // Wakes a blocked writer every 5 ms to look at the position again.
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The first pair is the repeat interval and the second the first expiry, which would disarm
    // the timer if zero.
    const itimerspec every5ms{{0, 5'000'000}, {0, 5'000'000}};
    if (pcm->data == nullptr || timer < 0 || timerfd_settime(timer, 0, &every5ms, nullptr) < 0) {
        if (pcm->data != nullptr)
            std::fclose(pcm->data);
        if (timer >= 0)
            close(timer);
        delete pcm;
        return -EIO;
    }
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "velkaro test clock";
    pcm->io.poll_fd = timer;
    pcm->io.poll_events = POLLIN;
    pcm->io.mmap_rw = 0;
    pcm->io.callback = &kCallbacks;
    pcm->io.private_data = pcm;
    if (const int error = snd_pcm_ioplug_create(&pcm->io, name, stream, mode); error < 0) {
        std::fclose(pcm->data);
        close(timer);
        delete pcm;
        return error;
    }
    static const unsigned kAccess[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    // Transfer's two bytes per sample depend on this being the only format.
    static const unsigned kFormats[] = {SND_PCM_FORMAT_S16_LE};
    snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_ACCESS, 1, kAccess);
    snd_pcm_ioplug_set_param_list(&pcm->io, SND_PCM_IOPLUG_HW_FORMAT, 1, kFormats);
    snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000);
    snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 65536);
    snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    // Also limits the period settings: 256-byte periods need at least four to reach 1024 bytes.
    snd_pcm_ioplug_set_param_minmax(&pcm->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 1024, 1 << 21);
    *pcmp = pcm->io.pcm;
    return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(velkaro_clock)
}
