// SPDX-License-Identifier: MIT
// The team window on the real clock against four velkaro-sims: the picture rate of three robots while the
// fourth is frozen (its telemetry silent), the UI thread's longest stall (a 5 ms timer's largest gap), and
// the processor time of four robots against one robot; then Space pressed at a random moment while all four
// walk, timed to the last of the four stops leaving its command socket. Run by hand; figures on stderr.
#include "bench/BenchRun.h"
#include "bench/BenchSim.h"
#include "drive/DriveControl.h"
#include "link/CommandLog.h"
#include "platform/IntervalTimer.h"
#include "team/TeamWnd.h"

#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kRunFor = 10s;
// Serves as the iteration count of the Space benchmark and as the number of presses named in the
// summary.
constexpr int kPresses = 20;
constexpr int kMostPressDelayMs = 500;
// The period is also what BM_TeamRun takes off the largest gap, so that an undisturbed timer reads
// as a stall near 0.
constexpr int kStallTimerMs = 5;

std::string AddressText(const RobotAddress& address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) +
           "." + std::to_string(address[3]);
}

// Sims on networks 30 and up, a team window over them with every robot's checks passed.
struct Team {
    // Brings the team to the state the measurements start from: sims up, window open, robots
    // running. A failure aborts the program, since figures from a half-started team would mean
    // nothing.
    explicit Team(int robots) {
        std::vector<TeamMember> members;
        for (int i = 0; i < robots; ++i) {
            // Each sim gets a network of its own: four robots use 30 to 33.
            sims.push_back(std::make_unique<BenchSim>(30 + i));
            sims.back()->Start();
            members.push_back({sims.back()->Address(), AddressText(sims.back()->Address())});
        }
        window = std::make_unique<CTeamWnd>(members, false);
        if (!window->Open())
            std::abort();
        RunUntil(
            [this] {
                for (int i = 0; i < window->RobotCount(); ++i)
                    if (window->Robot(i).State() != TeamStart::Running)
                        return false;
                return true;
            },
            20s);
        // RunUntil also returns when its 20 s are over, so the states are checked once more.
        for (int i = 0; i < window->RobotCount(); ++i)
            if (window->Robot(i).State() != TeamStart::Running)
                std::abort();
    }
    // The window is closed down while the sims still exist to be told.
    ~Team() { window->CloseDown(kTeamExitReason); }

    // Declared ahead of the window, and therefore destroyed after it: the sims outlive the window
    // that is connected to them.
    std::vector<std::unique_ptr<BenchSim>> sims;
    std::unique_ptr<CTeamWnd> window;
};

struct RunFigures {
    double slowestPictureRate = 0; // pictures a second, the slowest of the live robots
    double longestStallMs = 0;     // the 5 ms timer's largest gap, less its period
    double processorPerSecond = 0; // process CPU seconds per wall second
};

// Filled by BM_TeamRun under the benchmark's name and read by PrintSummary once the benchmarks are
// over.
std::map<std::string, RunFigures> g_runs;
// Stays empty if the Space benchmark did not run or no press was timed; PrintSummary then leaves
// its line out.
std::optional<std::pair<double, double>> g_space; // median, worst ms

// The window runs on its own timer for kRunFor; silent: the last robot is frozen first.
void BM_TeamRun(benchmark::State& state, const char* name, int robots, bool silent) {
    for (auto _ : state) {
        Team team(robots);
        // Frozen after the team has started, because the constructor waits for the last robot to
        // be running too.
        if (silent)
            team.sims.back()->Freeze();
        // The frozen robot is the last one, so the live ones are indexes 0 to live - 1: with four
        // robots and one silent, 0 to 2.
        const int live = silent ? robots - 1 : robots;
        // Pictures shown during the start-up are in these counts and are subtracted below.
        std::vector<std::uint64_t> before;
        for (int i = 0; i < robots; ++i)
            before.push_back(team.window->Robot(i).ResultsShown());
        auto last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration longest{};
        // The timer fires on the UI thread, so whatever keeps that thread busy delays it and
        // widens the gap between two calls.
        CIntervalTimer watch([&] {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, now - last);
            last = now;
        });
        watch.Start(kStallTimerMs);
        // Counts every thread of this process but no child process.
        const double cpuBefore = ProcessorSeconds(RUSAGE_SELF);
        // The condition is never true, so the run lasts its full time. The rates divide by the
        // time that really passed, which RunUntil returns.
        const auto ran =
            RunUntil([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(kRunFor));
        const double cpu = ProcessorSeconds(RUSAGE_SELF) - cpuBefore;
        watch.Stop();
        const double seconds = std::chrono::duration<double>(ran).count();
        RunFigures figures;
        // A start above any real rate, for the minimum to replace. A robot that went from 12 to 52
        // pictures in 10 s has a rate of 4.
        figures.slowestPictureRate = 1e9;
        for (int i = 0; i < live; ++i)
            figures.slowestPictureRate = std::min(figures.slowestPictureRate,
                                                  static_cast<double>(team.window->Robot(i).ResultsShown() -
                                                                      before[static_cast<std::size_t>(i)]) /
                                                      seconds);
        // A largest gap of 45 ms is a stall of 40 ms.
        figures.longestStallMs = std::chrono::duration<double, std::milli>(longest).count() - kStallTimerMs;
        // 0.8 s of processor time in a 10 s run gives 0.08.
        figures.processorPerSecond = cpu / seconds;
        state.SetIterationTime(seconds);
        state.counters["pictures_per_s"] = figures.slowestPictureRate;
        state.counters["stall_ms"] = figures.longestStallMs;
        state.counters["cpu_per_s"] = figures.processorPerSecond;
        g_runs[name] = figures;
    }
}

void BM_SpaceStopsFour(benchmark::State& state) {
    Team team(4);
    // The fixed seed repeats the same delays from run to run; the presses still fall at varying
    // points of the window's own timer.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMs(0, kMostPressDelayMs);
    std::vector<double> ms;
    QWidget* window = team.window->GetSafeHwnd();
    for (auto _ : state) {
        std::vector<std::uint64_t> after;
        for (int i = 0; i < 4; ++i) {
            // The walk is started anew for each press, as the one before ended in a stop.
            team.window->Robot(i).Drive().Walk(ButtonSource("Fwd"), WalkMotion::Fwd);
            // The last number in the log once the walk is under way. The search for a stop starts
            // from here, so one left by an earlier press cannot pass for this one.
            after.push_back(team.window->Robot(i).Link().Log().NextSequence() - 1);
        }
        const auto allStopped = [&] {
            for (int i = 0; i < 4; ++i)
                if (!StopSince(team.window->Robot(i).Link().Log(), after[static_cast<std::size_t>(i)]))
                    return false;
            return true;
        };
        const auto pressed = PressAfter(
            std::chrono::milliseconds(delayMs(random)),
            [window] {
                // Posted rather than sent: postEvent may be called from another thread, and the
                // event is then handled on the window's own. Qt deletes a posted event, so the
                // bare new does not leak. The release follows so that the key does not stay down
                // for the next press.
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(window,
                                                new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
            },
            allStopped);
        // The wait can end without the stops, and the code below dereferences StopSince, so a
        // missing one ends the benchmark here.
        if (!allStopped()) {
            state.SkipWithError("a robot never got the stop");
            break;
        }
        // The slowest robot decides: stops after 3, 4, 3 and 6 ms count as 6 ms.
        std::chrono::system_clock::time_point lastStop{};
        for (int i = 0; i < 4; ++i)
            lastStop = std::max(
                lastStop, *StopSince(team.window->Robot(i).Link().Log(), after[static_cast<std::size_t>(i)]));
        ms.push_back(std::chrono::duration<double, std::milli>(lastStop - pressed).count());
        state.SetIterationTime(ms.back() / 1000);
    }
    // Without a sample there is no median, and back() on an empty vector is undefined.
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    // With 20 presses the median is element 10 of the sorted times, the upper of the two middle
    // ones.
    g_space = {ms[ms.size() / 2], ms.back()};
    state.counters["median_ms"] = g_space->first;
    state.counters["worst_ms"] = g_space->second;
}

constexpr const char* kOne = "BM_TeamRun/one_robot";
constexpr const char* kFour = "BM_TeamRun/four_robots";
constexpr const char* kSilent = "BM_TeamRun/four_robots_one_silent";

void PrintSummary() {
    std::fprintf(stderr, "\nThe team window for %lld s on its own timer:\n",
                 static_cast<long long>(std::chrono::seconds(kRunFor).count()));
    std::fprintf(stderr, "  %-36s %14s %14s %12s\n", "", "pictures/s", "UI stall ms", "CPU s/s");
    // A run that a benchmark filter left out has no entry and gets no row.
    for (const char* name : {kOne, kFour, kSilent})
        if (const auto found = g_runs.find(name); found != g_runs.end())
            std::fprintf(stderr, "  %-36s %14.2f %14.1f %12.4f\n", name, found->second.slowestPictureRate,
                         found->second.longestStallMs, found->second.processorPerSecond);
    const auto one = g_runs.find(kOne);
    const auto four = g_runs.find(kFour);
    if (one != g_runs.end() && four != g_runs.end() && one->second.processorPerSecond > 0)
        std::fprintf(stderr, "  CPU, four robots against one: %.2fx\n",
                     four->second.processorPerSecond / one->second.processorPerSecond);
    if (g_space)
        std::fprintf(
            stderr,
            "Space to the last of four stops on its socket, %d presses: median %.2f ms, worst %.2f ms\n",
            kPresses, g_space->first, g_space->second);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform when constructed. The final 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Writing to a socket whose other end has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QInputDevice::primaryKeyboard(); // made here: a key event made on the pressing thread would ask for it
    // The name is passed twice, to the library as the benchmark's name and to BM_TeamRun as its
    // key in g_runs. One iteration is enough, since a run has a fixed length.
    for (const auto& [name, robots, silent] :
         {std::tuple{kOne, 1, false}, std::tuple{kFour, 4, false}, std::tuple{kSilent, 4, true}})
        benchmark::RegisterBenchmark(name, BM_TeamRun, name, robots, silent)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_SpaceStopsFour", BM_SpaceStopsFour)
        ->UseManualTime()
        ->Iterations(kPresses)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    if (!RunBenchmarks(argc, argv))
        return 1;
    PrintSummary();
    return 0;
}
