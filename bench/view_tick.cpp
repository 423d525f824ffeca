// SPDX-License-Identifier: MIT
// The view window's work per panel tick at zoom 4 with the colour map laid over the picture: the state's
// part (copying the picture and map in, the overlay, the status line) and the whole window's (that, the
// picture blown up to 704x576, the status text handed to its label, and painting it all), both against a
// plain copy of one picture and against the panel's own 1:1 paint of it, in one run. Then the window's tick
// without painting, alone and while recording, for what recording adds to the UI thread. Heap allocations are
// counted per tick. The map is the worst case: all six painted channels on every pixel. The ratios follow on
// stderr.
#include "bench/BenchRun.h"
#include "panels/PanelRobot.h"
#include "platform/FrameWnd.h"
#include "view/ViewState.h"
#include "view/ViewWnd.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long long> g_allocations{0};
std::atomic<long long> g_allocatedBytes{0};

} // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kComplexChannels[] = {6, 5, 4, 2, 1, 0};
constexpr std::uint8_t kEveryPaintedChannel = 0x77;

struct Inputs {
    Inputs() {
        std::mt19937 random(13);
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto& b : picture)
            b = static_cast<std::uint8_t>(byte(random));
        map.fill(kEveryPaintedChannel);
    }
    PhotoBuffer picture;
    std::array<std::uint8_t, kColorMapSize> map;
};

const Inputs& TheInputs() {
    static const Inputs inputs;
    return inputs;
}

// Allocations made in the timed loop, per iteration.
class AllocationCount {
  public:
    AllocationCount() : m_count(g_allocations.load()), m_bytes(g_allocatedBytes.load()) {}
    void Report(benchmark::State& state) const {
        const double iterations =
            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["allocs/tick"] = static_cast<double>(g_allocations.load() - m_count) / iterations;
        state.counters["bytes/tick"] = static_cast<double>(g_allocatedBytes.load() - m_bytes) / iterations;
    }

  private:
    long long m_count;
    long long m_bytes;
};

void CopyOnePicture(benchmark::State& state) {
    const Inputs& in = TheInputs();
    PhotoBuffer copy{};
    const AllocationCount allocations;
    for (auto _ : state) {
        copy = in.picture;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    allocations.Report(state);
}

// What the panel's photo view does each tick: one 1:1 draw of the bottom-up buffer.
void PanelPaint(benchmark::State& state) {
    const Inputs& in = TheInputs();
    QImage target(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    const AllocationCount allocations;
    for (auto _ : state) {
        QPainter painter(&target);
        const QImage picture(in.picture.data(), kPictureWidth, kPictureHeight, kPictureRowBytes,
                             QImage::Format_BGR888);
        painter.translate(0, kPictureHeight);
        painter.scale(1, -1);
        painter.drawImage(0, 0, picture);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    allocations.Report(state);
}

void StateTick(benchmark::State& state) {
    const Inputs& in = TheInputs();
    static CViewState view; // 170 KB of buffers: not on the stack
    const auto start = std::chrono::steady_clock::now();
    view.Restart(start, std::nullopt);
    view.SetOverlay(true);
    CStatusLine line;
    auto now = start;
    const AllocationCount allocations;
    for (auto _ : state) {
        now += std::chrono::milliseconds(250);
        view.TakePicture(&in.picture, std::chrono::milliseconds(12), now);
        view.TakeColorMap(in.map, kComplexChannels);
        view.TakeReadout({false, 320});
        benchmark::DoNotOptimize(view.Compose());
        line.Clear();
        view.AddStatus(now, line);
        benchmark::DoNotOptimize(line.Text());
        benchmark::ClobberMemory();
    }
    allocations.Report(state);
}

// One tick's results as the Complex panel hands them over, with sound playing.
PanelTick TickOf(const Inputs& in, std::chrono::steady_clock::duration roundTrip, TickTime now) {
    PanelTick tick;
    tick.picture = &in.picture;
    tick.lastPicture = now;
    tick.roundTrip = roundTrip;
    tick.colorMap = in.map;
    tick.channels = kComplexChannels;
    tick.soundQueuedMs = 320;
    return tick;
}

void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The view window opened at zoom 4 with the colour map, as the user sets it with the keys 4 and M.
struct ZoomedView {
    ZoomedView() {
        owner.Create("owner", nullptr, 100, 100);
        view.Open(owner, "127.0.0.1", std::nullopt, {});
        PressKey(view.GetSafeHwnd(), Qt::Key_4);
        PressKey(view.GetSafeHwnd(), Qt::Key_M);
        QApplication::processEvents();
    }
    CFrameWnd owner;
    CViewWnd view{g_commandLog, g_drive};
};

void WindowTick(benchmark::State& state) {
    const Inputs& in = TheInputs();
    ZoomedView opened;
    CViewWnd& view = opened.view;
    const CRect client = view.GetClientRect();
    QImage target(client.Width(), client.Height(), QImage::Format_RGB32);
    if (view.PictureRect().Width() != 4 * kPictureWidth) {
        state.SkipWithError("the screen is too small for zoom 4");
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        const auto now = std::chrono::steady_clock::now();
        view.TakeTick(TickOf(in, std::chrono::milliseconds(12), now));
        view.GetSafeHwnd()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    allocations.Report(state);
}

// The window's tick as the panel hands it over, without painting, and while recording (the picture only: a
// benchmark opens no sound output). As at the panel's four ticks a second, the encoder has written the last
// picture before the next tick: waiting for it is not timed. The allocations counted here are every
// thread's, the encoder's too.
template <bool Recording> void WindowTickUnpainted(benchmark::State& state) {
    const Inputs& in = TheInputs();
    ZoomedView opened;
    CViewWnd& view = opened.view;
    if (Recording) {
        view.ToggleRecording();
        if (!view.Recording().Recording()) {
            state.SkipWithError(view.Recording().Failure().c_str());
            return;
        }
    }
    const CRecorder& recorder = view.Recording().Recorder();
    std::int64_t pushed = 0;
    const AllocationCount allocations;
    for (auto _ : state) {
        if (Recording) {
            state.PauseTiming();
            while (recorder.Status().pictures < pushed)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            state.ResumeTiming();
        }
        // A round trip that differs from tick to tick, as the readouts do in a running panel: the status
        // label is set anew each tick, recording or not.
        view.TakeTick(
            TickOf(in, std::chrono::milliseconds(10 + pushed % 50), std::chrono::steady_clock::now()));
        ++pushed;
    }
    allocations.Report(state);
    state.counters["dropped"] = static_cast<double>(recorder.Status().picturesDropped);
    view.StopRecording();
}

// Recordings go to a videos folder of the run's own, named through the desktop's user-dirs file.
class ScratchVideos {
  public:
    ScratchVideos()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("velkaro-bench-view-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_folder / "videos");
        std::ofstream(m_folder / "user-dirs.dirs")
            << "XDG_VIDEOS_DIR=\"" << (m_folder / "videos").string() << "\"\n";
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    ~ScratchVideos() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

  private:
    std::filesystem::path m_folder;
};

struct Entry {
    const char* name;
    void (*run)(benchmark::State&);
};

constexpr Entry kEntries[] = {
    {"floor: copy of one picture", CopyOnePicture},
    {"baseline: the panel's 1:1 paint", PanelPaint},
    {"view: state (copies, overlay, status)", StateTick},
    {"view: window at zoom 4 (all, painted)", WindowTick},
    {"view: window, not painted", WindowTickUnpainted<false>},
    {"view: window, not painted, recording", WindowTickUnpainted<true>},
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const ScratchVideos videos;
    QApplication application(argc, argv);
    for (const Entry& entry : kEntries)
        benchmark::RegisterBenchmark(entry.name, entry.run)
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics(kFastest, Fastest);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    const auto floor = times->find(kEntries[0].name);
    const auto baseline = times->find(kEntries[1].name);
    if (floor == times->end() || baseline == times->end())
        return 0;
    std::fprintf(stderr,
                 "\nFastest repetition in processor time, per tick, and as a multiple of the copy and of "
                 "the panel's paint:\n");
    for (const Entry& entry : kEntries)
        if (const auto found = times->find(entry.name); found != times->end())
            std::fprintf(stderr, "  %-40s %9.1f us %8.1fx copy %8.1fx paint\n", entry.name,
                         found->second / 1e3, found->second / floor->second,
                         found->second / baseline->second);
    const auto plain = times->find(kEntries[4].name);
    const auto recording = times->find(kEntries[5].name);
    if (plain != times->end() && recording != times->end())
        std::fprintf(stderr, "Recording adds %.1f us to the window's tick on the UI thread.\n",
                     (recording->second - plain->second) / 1e3);
    return 0;
}
