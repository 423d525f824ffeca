// SPDX-License-Identifier: MIT
// Reconnecting, measured on the real clock: a Simple panel ticks every 250 ms against velkaro-sim, which is
// killed and, 1.3 s later, started again on the same address. The time is from the moment it listens
// again to the first picture the panel shows. The floor is the same panel's wait for its next picture
// while the robot stays up; the ratio follows on stderr. Run by hand; each iteration takes a few seconds, so
// each benchmark runs once, ten iterations, whatever the repetitions asked for.
#include "bench/BenchRun.h"
#include "bench/BenchSim.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kFloorName = "BM_NextPictureFloor";
constexpr const char* kBackName = "BM_RobotBackToFirstPicture";

struct Running {
    Running() {
        sim.Start();
        if (!g_telemetryLink.Hello(sim.Address()) || !g_commandLink.CheckVersion(sim.Address()))
            std::abort();
        panel.Create(IDD_SIMPLE);
    }
    ~Running() {
        panel.DestroyWindow();
        g_telemetryLink.Close();
        g_commandLink.Close();
    }
    BenchSim sim{5};
    CSimpleDlg panel;
};

void Report(benchmark::State& state, const std::vector<double>& seconds) {
    state.counters["worst_ms"] = 1000 * *std::max_element(seconds.begin(), seconds.end());
}

void BM_NextPictureFloor(benchmark::State& state) {
    Running running;
    std::vector<double> seconds;
    for (auto _ : state) {
        running.panel.m_photoView.m_valid = false;
        const auto took =
            RunUntil([&] { return running.panel.m_photoView.m_valid; }, std::chrono::seconds(5));
        seconds.push_back(std::chrono::duration<double>(took).count());
        state.SetIterationTime(seconds.back());
    }
    Report(state, seconds);
}

void BM_RobotBackToFirstPicture(benchmark::State& state) {
    Running running;
    std::vector<double> seconds;
    for (auto _ : state) {
        running.sim.Stop();
        RunUntil([] { return false; }, std::chrono::milliseconds(1300));
        running.sim.Start();
        running.panel.m_photoView.m_valid = false;
        const auto took =
            RunUntil([&] { return running.panel.m_photoView.m_valid; }, std::chrono::seconds(10));
        seconds.push_back(std::chrono::duration<double>(took).count());
        state.SetIterationTime(seconds.back());
    }
    Report(state, seconds);
}

void PrintSummary(const BenchTimes& ns) {
    const auto floor = ns.find(kFloorName);
    const auto back = ns.find(kBackName);
    if (floor == ns.end() || back == ns.end())
        return;
    std::fprintf(stderr,
                 "\nFrom the robot listening again to the first picture shown, mean of the run on the real "
                 "clock:\n  %.0f ms, %.2fx the next picture while the robot stays up (%.0f ms)\n",
                 back->second / 1e6, back->second / floor->second, floor->second / 1e6);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    SetResources(VelkaroResources());
    for (auto [name, function] :
         {std::pair{kFloorName, &BM_NextPictureFloor}, std::pair{kBackName, &BM_RobotBackToFirstPicture}})
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(10)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(kFastest, Fastest);
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    PrintSummary(*times);
    return 0;
}
