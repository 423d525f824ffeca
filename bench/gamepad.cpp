// SPDX-License-Identifier: MIT
// The game controller on the real clock. From a virtual pad's stick moving (at a random millisecond of the
// poll period, the enable button held) to the walk or stop text arriving at the robot's end of the command
// channel: at most one poll period plus the send; the floor is the poll period itself. And the processor
// time of the poll timer for each second of wall time, with a pad connected and untouched and with its
// enable button held, against the same event loop without a pad. Figures and ratios follow on stderr.
#include "pad/Gamepad.h"
#include "bench/BenchRun.h"
#include "bench/CommandRobotEnd.h"
#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "pad/VirtualPad.h"
#include "panels/PanelRobot.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kIdleFloorName = "BM_IdleLoopFloor";
constexpr const char* kIdlePadName = "BM_IdlePadPolling";
constexpr const char* kHeldPadName = "BM_HeldPadPolling";
constexpr std::chrono::seconds kIdleSpell{1};
constexpr std::uint8_t kBenchNetwork = 6;

// A window of the program, active, so that the pad may drive.
class ActiveWindow {
  public:
    ActiveWindow() {
        m_window.show();
        m_window.activateWindow();
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (QApplication::activeWindow() != &m_window && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        g_drive.AddWindow(&m_window);
        g_drive.SetPanel(DrivePanel::Simple, nullptr);
    }
    ~ActiveWindow() { g_drive.RemoveWindow(&m_window); }
    ActiveWindow(const ActiveWindow&) = delete;
    ActiveWindow& operator=(const ActiveWindow&) = delete;

  private:
    QWidget m_window;
};

void RunEventLoopFor(std::chrono::milliseconds spell) {
    QEventLoop loop;
    QTimer::singleShot(spell, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<double> g_latencyMs; // every sample of every repetition

void BM_StickToText(benchmark::State& state) {
    CommandRobotEnd robot(kBenchNetwork);
    ActiveWindow window;
    CGamepad gamepad(g_drive, kVirtualPadName);
    if (!gamepad.Start()) {
        state.SkipWithError("SDL would not start");
        return;
    }
    CVirtualPad pad;
    pad.Button(PadButton::Enable, true);
    RunEventLoopFor(std::chrono::milliseconds(2 * kPadIdlePollMs));
    if (!g_drive.DesktopActive() || gamepad.PollInterval() != kPadPollMs) {
        state.SkipWithError("the pad does not drive");
        return;
    }

    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase(0, kPadPollMs - 1);
    std::vector<double> samples;
    bool deflected = false;
    for (auto _ : state) {
        QEventLoop loop;
        Clock::time_point moved, arrived;
        QSocketNotifier notifier(robot.Fd(), QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
            if (robot.TextArrived()) {
                arrived = Clock::now();
                loop.quit();
            }
        });
        // At a moment anywhere within the poll period, with the event loop running as in the program.
        deflected = !deflected;
        QTimer::singleShot(phase(random), Qt::PreciseTimer, &loop, [&] {
            moved = Clock::now();
            pad.Stick(0, deflected ? 1 : 0);
        });
        // A text that never comes ends the run instead of hanging it.
        QTimer::singleShot(std::chrono::seconds(2), &loop, [&] {
            state.SkipWithError("no text arrived");
            loop.quit();
        });
        loop.exec();
        if (arrived < moved)
            break;
        const double seconds = std::chrono::duration<double>(arrived - moved).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["worst_ms"] = samples.back();
    g_latencyMs.insert(g_latencyMs.end(), samples.begin(), samples.end());
    if (deflected)
        pad.Stick(0, 0);
    RunEventLoopFor(std::chrono::milliseconds(2 * kPadPollMs));
}
BENCHMARK(BM_StickToText)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->ComputeStatistics(kFastest, Fastest);

// The processor time one second of the event loop costs, as the time of the iteration.
void MeasureIdle(benchmark::State& state) {
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        RunEventLoopFor(kIdleSpell);
        const double used = ProcessCpuSeconds() - before;
        state.SetIterationTime(used);
        state.counters["core_percent"] = 100 * used / std::chrono::duration<double>(kIdleSpell).count();
    }
}

void BM_IdleLoopFloor(benchmark::State& state) {
    MeasureIdle(state);
}
BENCHMARK(BM_IdleLoopFloor)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->ComputeStatistics(kFastest, Fastest);

// A pad connected: untouched (polled every kPadIdlePollMs), or with its enable button held (every
// kPadPollMs).
void MeasurePadPolling(benchmark::State& state, bool enableHeld) {
    ActiveWindow window;
    CGamepad gamepad(g_drive, kVirtualPadName);
    if (!gamepad.Start()) {
        state.SkipWithError("SDL would not start");
        return;
    }
    CVirtualPad pad;
    pad.Button(PadButton::Enable, enableHeld);
    RunEventLoopFor(std::chrono::milliseconds(2 * kPadIdlePollMs));
    MeasureIdle(state);
    state.counters["poll_ms"] = gamepad.PollInterval();
}

void BM_IdlePadPolling(benchmark::State& state) {
    MeasurePadPolling(state, false);
}
BENCHMARK(BM_IdlePadPolling)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->ComputeStatistics(kFastest, Fastest);

void BM_HeldPadPolling(benchmark::State& state) {
    MeasurePadPolling(state, true);
}
BENCHMARK(BM_HeldPadPolling)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->ComputeStatistics(kFastest, Fastest);

void PrintSummary(const BenchTimes& ns) {
    if (!g_latencyMs.empty()) {
        std::sort(g_latencyMs.begin(), g_latencyMs.end());
        const double median = g_latencyMs[g_latencyMs.size() / 2];
        const double p99 = g_latencyMs[g_latencyMs.size() * 99 / 100];
        std::fprintf(
            stderr,
            "\nA virtual pad's stick moved to the text received, %zu samples at random moments:\n"
            "  median %.2f ms, 99th percentile %.2f ms, worst %.2f ms; %.2fx, %.2fx and %.2fx the poll "
            "period (%d ms)\n",
            g_latencyMs.size(), median, p99, g_latencyMs.back(), median / kPadPollMs, p99 / kPadPollMs,
            g_latencyMs.back() / kPadPollMs, kPadPollMs);
    }
    const auto floor = ns.find(kIdleFloorName);
    if (floor == ns.end())
        return;
    const double second = 1e9;
    std::fprintf(stderr,
                 "A second of the event loop, in processor time (fastest repetition), %% of a core:\n"
                 "  without a pad %.3f %%\n",
                 100 * floor->second / second);
    for (const auto& [name, what] : {std::pair{kIdlePadName, "a pad connected, untouched"},
                                     std::pair{kHeldPadName, "a pad with its enable button held"}}) {
        const auto pad = ns.find(name);
        if (pad != ns.end())
            std::fprintf(stderr, "  %s: %.3f %%, %.3f %% more than without\n", what,
                         100 * pad->second / second, 100 * (pad->second - floor->second) / second);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    PrintSummary(*times);
    return 0;
}
