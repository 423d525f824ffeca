// SPDX-License-Identifier: MIT
// Session recording: what handing one camera frame's reply to the recorder costs the UI thread, against a
// plain copy of the reply, in one run; then, on stderr, a minute of the stand-in robot walking about (four
// ticks a second: picture, colour map, sound, three variable queries, a motion text) recorded as fast as the
// writer takes it, for the writer thread's processor time and the bytes per minute and per hour, with and
// without the viewable picture and the sound, and what zstd gains.
#include "bench/BenchRun.h"
#include "bench/RobotMinute.h"
#include "link/WireFormat.h"
#include "session/SessionRecorder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// These names register the benchmarks in main and look their times up again afterwards, so both
// uses must share the constant.
constexpr const char* kCopyName = "BM_CopyFrameReply";
constexpr const char* kTapName = "BM_TapFrameReply";
constexpr const char* kQueries[] = {kBatteryVariable, kDistanceVariable, kBallVariable};

// The process id keeps two runs at once from writing the same file. Within one run the same name
// gives the same path, which is how the benchmarks find their file again to remove it.
std::filesystem::path BenchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("velkaro-bench-session-" + std::to_string(::getpid()) + "-" + name + ".mcap");
}

// Builds a reply as the link delivers it: the payload's length as a 32-bit number in the host's
// byte order, then the payload. An empty payload gives just the length field, holding 0.
Bytes Framed(std::span<const std::uint8_t> payload) {
    Bytes reply(kReplyLengthSize + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(reply.data(), &length, sizeof length);
    std::copy(payload.begin(), payload.end(), reply.begin() + kReplyLengthSize);
    return reply;
}

struct TickReplies {
    Bytes frame, map, audio;
    std::vector<std::pair<std::string, Bytes>> answers; // query, echo and value
};

// Renders the whole minute ahead into replies kept in memory, so that recording it later costs no
// simulation time. The vector has its full size before playing starts, because the callback stores
// by tick number.
std::vector<TickReplies> RenderMinute() {
    std::vector<TickReplies> minute(kMinuteTicks);
    Bytes sound;
    PlayRobotMinute([&](int tick, sim::CRobot& robot, sim::CAudioCursor& cursor) {
        TickReplies& replies = minute[static_cast<std::size_t>(tick)];
        replies.frame = Framed(robot.CameraFrame().first(kCameraFrameSize));
        replies.map = Framed(robot.ColorMap().first(kColorMapSize));
        // One buffer serves the whole minute; emptying it keeps an earlier tick's sound out of
        // this reply.
        sound.clear();
        robot.TakeAudio(cursor, sound);
        replies.audio = Framed(sound);
        for (const char* name : kQueries) {
            const std::string query = std::string(kQueryPrefix) + name;
            const std::string value = std::to_string(robot.Variable(name));
            // The answer is the query's text, a zero byte, the value as text and another zero
            // byte: a value of "80" makes it four bytes longer than the query.
            Bytes answer(query.begin(), query.end());
            answer.push_back(0);
            answer.insert(answer.end(), value.begin(), value.end());
            answer.push_back(0);
            replies.answers.emplace_back(query, std::move(answer));
        }
    });
    return minute;
}

// Rendered on the first call and shared from then on, so the benchmarks and the recorded minutes
// work on identical bytes.
const std::vector<TickReplies>& TheMinute() {
    static const std::vector<TickReplies> minute = RenderMinute();
    return minute;
}

void BM_CopyFrameReply(benchmark::State& state) {
    const Bytes& reply = TheMinute()[0].frame;
    // The copy lands two bytes into the buffer, hence the two extra bytes of room.
    static Bytes target(reply.size() + 2);
    for (auto _ : state) {
        // The clock is read around a single copy, just as around a single hand-over in
        // BM_TapFrameReply, so both figures carry the same cost of reading it and their ratio
        // stays fair.
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data() + 2, reply.data(), reply.size());
        // Without these two lines the compiler could drop the copy, as nothing reads the target.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Each hand-over timed alone, with the writer draining the queue on another core; a queue near full is waited
// out untimed, so that every timed hand-over copies.
void BM_TapFrameReply(benchmark::State& state) {
    const Bytes& reply = TheMinute()[0].frame;
    const Bytes request{kCameraFrameRequest};
    CSessionRecorder recorder;
    SessionOptions options;
    options.viewableImages = false;
    recorder.StartFile(BenchFile("tap"), options);
    int sinceIdle = 0;
    for (auto _ : state) {
        // At most 256 frames are handed over between two waits. In 4000 iterations the wait comes
        // 15 times, before the clock is read.
        if (++sinceIdle == 256) {
            recorder.WaitIdle();
            sinceIdle = 0;
        }
        const auto start = std::chrono::steady_clock::now();
        recorder.TakeReply(request, std::span(reply).first(kReplyLengthSize),
                           std::span(reply).subspan(kReplyLengthSize), ReplyEnd::Whole);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Shows whether the queue overflowed despite the waits; a count above 0 means that some
    // timings are not those of a full copy.
    state.counters["dropped"] = static_cast<double>(recorder.Status().dropped);
    // Stop and then the wait let the writer finish with the file before it is removed.
    recorder.Stop();
    recorder.WaitIdle();
    std::filesystem::remove(BenchFile("tap"));
}

// What one recorded minute cost: processor time rather than elapsed time, and the sizes before and
// after writing.
struct MinuteFigures {
    double writerSeconds;
    std::int64_t fileBytes;
    std::int64_t rawBytes; // the raw replies handed in
};

// Feeds the rendered minute to a new recorder and measures the writer from outside: the processor
// time of the whole process less that of this thread. If the process used 1.5 s and this thread
// 1.1 s, the writer took 0.4 s. Another busy thread in the process would be counted as the writer.
MinuteFigures RecordMinute(bool viewable, bool withSound) {
    const std::vector<TickReplies>& minute = TheMinute();
    const auto file = BenchFile("minute");
    CSessionRecorder recorder;
    SessionOptions options;
    options.viewableImages = viewable;
    // Both readings come before StartFile, so the writer's work of opening the file is counted
    // too.
    const double processBefore = ProcessorSeconds(RUSAGE_SELF);
    const double threadBefore = ProcessorSeconds(RUSAGE_THREAD);
    recorder.StartFile(file, options);
    std::int64_t raw = 0;
    // Splits a stored reply back into its length field and payload, the two parts TakeReply
    // expects, and adds both to the raw size.
    auto reply = [&](std::uint8_t code, const Bytes& bytes) {
        const Bytes request{code};
        recorder.TakeReply(request, std::span(bytes).first(kReplyLengthSize),
                           std::span(bytes).subspan(kReplyLengthSize), ReplyEnd::Whole);
        raw += static_cast<std::int64_t>(bytes.size());
    };
    for (const TickReplies& tick : minute) {
        reply(kCameraFrameRequest, tick.frame);
        reply(kColorMapRequest, tick.map);
        if (withSound)
            reply(kAudioRequest, tick.audio);
        for (const auto& [query, answer] : tick.answers) {
            // The query goes in ahead of its answer, in the order of a real exchange. The raw size
            // counts the answer but not the query's text.
            recorder.TakeText(query, "", true);
            recorder.TakeAnswer(query, answer, ReplyEnd::Whole);
            raw += static_cast<std::int64_t>(answer.size());
        }
        recorder.TakeText("PLAY:ACTION:WALK:0:600", "key W", true);
        // Waiting after each tick keeps the queue down to one tick's messages, however fast the
        // loop runs.
        recorder.WaitIdle();
    }
    // The file size is read after this wait, when the writer has nothing left to add.
    recorder.Stop();
    recorder.WaitIdle();
    // The worker lives on until the recorder goes: its time is the process's less this thread's.
    const MinuteFigures figures{(ProcessorSeconds(RUSAGE_SELF) - processBefore) -
                                    (ProcessorSeconds(RUSAGE_THREAD) - threadBefore),
                                recorder.Status().bytes, raw};
    std::filesystem::remove(file);
    return figures;
}

// Records the same replies four times, so the rows differ by the two options alone. Comparing
// MB/hour with raw MB/h shows what compression gains, less what the viewable picture adds.
void ReportMinutes() {
    std::fprintf(stderr, "\nA minute of the stand-in robot walking about, %d ticks, recorded:\n",
                 kMinuteTicks);
    std::fprintf(stderr, "  %-34s %10s %10s %10s %12s\n", "", "MB/min", "MB/hour", "raw MB/h",
                 "writer s/min");
    const struct {
        const char* name;
        bool viewable, sound;
    } runs[] = {
        {"with sound, viewable picture", true, true},
        {"with sound, no viewable picture", false, true},
        {"no sound, viewable picture", true, false},
        {"no sound, no viewable picture", false, false},
    };
    for (const auto& run : runs) {
        const MinuteFigures figures = RecordMinute(run.viewable, run.sound);
        // A minute's bytes times 60 give the hour: a file of 2,000,000 bytes prints as 2.00 MB/min
        // and 120.0 MB/hour.
        std::fprintf(stderr, "  %-34s %10.2f %10.1f %10.1f %12.2f\n", run.name,
                     static_cast<double>(figures.fileBytes) / 1e6,
                     static_cast<double>(figures.fileBytes) * 60 / 1e6,
                     static_cast<double>(figures.rawBytes) * 60 / 1e6, figures.writerSeconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Rendered before the benchmarks start, so that the first of them does not pay for it.
    TheMinute();
    benchmark::RegisterBenchmark(kCopyName, &BM_CopyFrameReply)
        ->UseManualTime()
        ->Iterations(4000)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics(kFastest, Fastest);
    benchmark::RegisterBenchmark(kTapName, &BM_TapFrameReply)
        ->UseManualTime()
        ->Iterations(4000)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics(kFastest, Fastest);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    // When no benchmark yielded a time, the minutes are not recorded either.
    if (times->empty())
        return 0;
    // A benchmark filter can leave one of the two out, and the ratio needs both.
    const auto copy = times->find(kCopyName), tap = times->find(kTapName);
    if (copy != times->end() && tap != times->end())
        std::fprintf(
            stderr,
            "\nOne camera frame's reply handed to the recorder: %.2f us, %.2fx a plain copy (%.2f us)\n",
            tap->second / 1e3, tap->second / copy->second, copy->second / 1e3);
    ReportMinutes();
    return 0;
}
