// SPDX-License-Identifier: MIT
// Recording: what one picture push costs the UI thread against a plain copy of the picture, in one run;
// then, on stderr with the ratios, a minute of the stand-in robot walking about (four pictures a second, with
// its sound) recorded on a driven clock, for the encoder's processor time and the file's size per minute.
#include "bench/BenchRun.h"
#include "bench/RobotMinute.h"
#include "record/Recorder.h"
#include "vision/CameraFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kCopyName = "BM_CopyPicture";
constexpr const char* kBusyName = "BM_PushPictureBusy";
constexpr const char* kIdleName = "BM_PushPictureIdle";
constexpr const char* kStartName = "BM_StartRecording";
constexpr const char* kStopName = "BM_StopRecording";

std::filesystem::path BenchFolder() {
    return std::filesystem::temp_directory_path() / ("velkaro-bench-record-" + std::to_string(::getpid()));
}

// A picture with something in it; the push copies whatever it holds.
const PhotoBuffer& SomePicture() {
    static const PhotoBuffer picture = [] {
        PhotoBuffer p{};
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<std::uint8_t>(i * 7 + i / kPictureRowBytes);
        return p;
    }();
    return picture;
}

// Timed one at a time like the push, so that both carry the same cost of reading the clock.
void BM_CopyPicture(benchmark::State& state) {
    static PhotoBuffer target{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        target = SomePicture();
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Each push is timed alone. Busy: the encoder is kept at work, the queue nearly full, and the slot written
// was just read by the encoder on another core. Idle: the encoder has written everything and sleeps, as
// at the panel's four pictures a second, so the push also wakes it. A full queue is waited out, untimed:
// every timed push copies (a dropped picture costs less).
template <bool Idle> void BM_PushPicture(benchmark::State& state) {
    std::chrono::steady_clock::time_point now{};
    CRecorder recorder([&now] { return now; });
    if (!recorder.Start(BenchFolder(), true)) {
        state.SkipWithError(recorder.Status().error.c_str());
        return;
    }
    const std::int64_t mostWaiting = Idle ? 0 : static_cast<std::int64_t>(kPictureSlots) - 1;
    std::int64_t pushed = 0;
    for (auto _ : state) {
        while (pushed - recorder.Status().pictures > mostWaiting)
            std::this_thread::sleep_for(Idle ? 100us : 1ms);
        now += kMinuteTick;
        const auto start = std::chrono::steady_clock::now();
        const bool taken = recorder.PushPicture(SomePicture());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        pushed += taken;
    }
    state.counters["dropped"] = static_cast<double>(recorder.Status().picturesDropped);
    recorder.Finish();
    std::filesystem::remove(recorder.File());
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Ctrl+R both ways, as the UI thread pays for them: starting a recording with sound, and stopping one that
// holds a second of pictures and sound. The other half of each, untimed, sits between the timed calls.
void BM_StartRecording(benchmark::State& state) {
    std::chrono::steady_clock::time_point now{};
    CRecorder recorder([&now] { return now; });
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool started = recorder.Start(BenchFolder(), true);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
        if (!started) {
            state.SkipWithError(recorder.Status().error.c_str());
            return;
        }
        const std::filesystem::path file = recorder.File();
        recorder.Finish();
        std::filesystem::remove(file);
    }
}

void BM_StopRecording(benchmark::State& state) {
    std::chrono::steady_clock::time_point now{};
    CRecorder recorder([&now] { return now; });
    const std::vector<std::uint8_t> sound(kSoundSlotBytes);
    for (auto _ : state) {
        if (!recorder.Start(BenchFolder(), true)) {
            state.SkipWithError(recorder.Status().error.c_str());
            return;
        }
        for (int tick = 0; tick < 4; ++tick) {
            now += kMinuteTick;
            recorder.PushPicture(SomePicture());
            recorder.PushSound(sound);
        }
        now += kMinuteTick;
        const std::filesystem::path file = recorder.File();
        const auto start = std::chrono::steady_clock::now();
        recorder.Stop();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start));
        recorder.Finish();
        std::filesystem::remove(file);
    }
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A minute of the stand-in robot turning and walking about its room, as the panel would decode it and
// fetch its sound: pictures and each tick's PCM.
struct Minute {
    std::vector<PhotoBuffer> pictures;
    std::vector<std::vector<std::uint8_t>> sound;
};

Minute RenderMinute() {
    Minute minute;
    minute.pictures.resize(kMinuteTicks);
    std::vector<std::uint8_t> frames;
    PlayRobotMinute([&](int tick, sim::CRobot& robot, sim::CAudioCursor& sound) {
        const auto frame = robot.CameraFrame();
        DecodeCameraFrame(minute.pictures[static_cast<std::size_t>(tick)],
                          frame.subspan<0, kCameraFrameSize>());
        frames.clear();
        robot.TakeAudio(sound, frames);
        std::vector<std::uint8_t>& pcm = minute.sound.emplace_back();
        for (std::size_t at = 0; at + kAudioFrameSize <= frames.size(); at += kAudioFrameSize)
            pcm.insert(pcm.end(), frames.begin() + static_cast<std::ptrdiff_t>(at + kAudioFrameSkip),
                       frames.begin() + static_cast<std::ptrdiff_t>(at + kAudioFrameSize));
    });
    return minute;
}

const Minute& TheMinute() {
    static const Minute minute = RenderMinute();
    return minute;
}

// The minute pushed as fast as the encoder takes it; the worker's processor time is the process's less
// this thread's, measured after Stop has joined it.
void RecordMinute(bool withSound) {
    const Minute& minute = TheMinute();
    std::chrono::steady_clock::time_point now{};
    CRecorder recorder([&now] { return now; });
    const double processBefore = ProcessorSeconds(RUSAGE_SELF);
    const double threadBefore = ProcessorSeconds(RUSAGE_THREAD);
    const auto wallBefore = std::chrono::steady_clock::now();
    const bool started = recorder.Start(BenchFolder(), withSound);
    const double startMillis = Millis(std::chrono::steady_clock::now() - wallBefore);
    if (!started) {
        std::fprintf(stderr, "Cannot record: %s\n", recorder.Status().error.c_str());
        return;
    }
    for (int tick = 0; tick < kMinuteTicks; ++tick) {
        now = std::chrono::steady_clock::time_point{} + tick * kMinuteTick;
        while (tick - recorder.Status().pictures >= static_cast<std::int64_t>(kPictureSlots) - 1)
            std::this_thread::sleep_for(1ms);
        recorder.PushPicture(minute.pictures[tick]);
        recorder.PushSound(minute.sound[tick]);
    }
    now = std::chrono::steady_clock::time_point{} + kMinuteTicks * kMinuteTick;
    const auto stopBefore = std::chrono::steady_clock::now();
    recorder.Stop();
    const auto stopAfter = std::chrono::steady_clock::now();
    const bool finished = recorder.Finish();
    const double stopMillis = Millis(stopAfter - stopBefore);
    const double completedMillis = Millis(std::chrono::steady_clock::now() - stopAfter);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double worker =
        (ProcessorSeconds(RUSAGE_SELF) - processBefore) - (ProcessorSeconds(RUSAGE_THREAD) - threadBefore);
    const RecordStatus status = recorder.Status();
    std::fprintf(stderr, "\nA minute of the stand-in robot walking about, %d pictures%s:%s\n", kMinuteTicks,
                 withSound ? " and its sound" : ", no sound", finished ? "" : (" " + status.error).c_str());
    std::fprintf(stderr, "  encoder processor time  %6.2f s per minute of recording (%.1f%% of one core)\n",
                 worker, worker / 60 * 100);
    std::fprintf(stderr, "  file size               %6.2f MB per minute (%.0f kbit/s)\n",
                 static_cast<double>(status.bytes) / 1e6, static_cast<double>(status.bytes) * 8 / 60 / 1000);
    std::fprintf(stderr, "  pictures written        %6lld, dropped %lld; encoded in %.1f s of wall time\n",
                 static_cast<long long>(status.pictures), static_cast<long long>(status.picturesDropped),
                 wall);
    std::fprintf(
        stderr,
        "  on the UI thread         Start %.3f ms; Stop %.3f ms, with a queue of pictures to encode\n"
        "  on the worker            the file complete %.1f ms after the stop\n",
        startMillis, stopMillis, completedMillis);
    std::filesystem::remove(recorder.File());
}

} // namespace

int main(int argc, char** argv) {
    // Each idle push waits for a whole encode, hence fewer of them.
    const std::tuple<const char*, void (*)(benchmark::State&), int> entries[] = {
        {kCopyName, &BM_CopyPicture, 2000},      {kBusyName, &BM_PushPicture<false>, 2000},
        {kIdleName, &BM_PushPicture<true>, 200}, {kStartName, &BM_StartRecording, 30},
        {kStopName, &BM_StopRecording, 30},
    };
    for (auto [name, function, iterations] : entries)
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics(kFastest, Fastest);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    if (times->empty())
        return 0; // listed, or nothing matched the filter
    const auto copy = times->find(kCopyName);
    if (copy != times->end()) {
        std::fprintf(stderr,
                     "\nOn the UI thread, a picture push and Ctrl+R both ways, fastest repetition, against a "
                     "plain copy of the "
                     "picture (%.2f us):\n",
                     copy->second / 1e3);
        for (const char* name : {kBusyName, kIdleName, kStartName, kStopName})
            if (const auto push = times->find(name); push != times->end())
                std::fprintf(stderr, "  %-20s %9.2f us %8.2fx\n", name, push->second / 1e3,
                             push->second / copy->second);
    }
    RecordMinute(true);
    RecordMinute(false);
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
