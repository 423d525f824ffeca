// SPDX-License-Identifier: MIT
// A Stop pressed while the robot's camera is silent, measured on the real clock: a Simple panel ticks every
// 250 ms against velkaro-sim, and a press (a click on Stop, or the X key) comes from another thread at a
// random moment, as the operator's would. The time is from the press to the stop text going out on the
// command socket, as the command log has it. The baseline is the same press with a healthy robot; medians,
// worsts and their ratios follow on stderr. Run by hand; each benchmark runs once, 24 presses.
#include "bench/BenchRun.h"
#include "bench/BenchSim.h"
#include "link/CommandLog.h"
#include "link/LinkSocket.h"
#include "link/WireFormat.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int kPresses = 24;
constexpr const char* kStopWalk = "PLAY:ACTION:STOP_WALK";
// Presses come up to this long after the last one went out: across every phase of a silent tick (a timer
// period and a read deadline).
constexpr int kMostPressDelayMs = 2000;

// The first stop text the command log has after sequence `after`.
std::optional<LoggedCommand> StopSince(std::uint64_t after) {
    for (const LoggedCommand& entry : g_commandLog.From(after + 1))
        if (std::string_view(entry.text.data()) == kStopWalk)
            return entry;
    return std::nullopt;
}

enum class Robot { Healthy, CameraSilent };
enum class Press { StopButton, XKey };

struct Case {
    const char* name;
    Robot robot;
    Press press;
};

constexpr Case kCases[] = {
    {"BM_StopClickHealthy", Robot::Healthy, Press::StopButton},
    {"BM_XKeyHealthy", Robot::Healthy, Press::XKey},
    {"BM_StopClickCameraSilent", Robot::CameraSilent, Press::StopButton},
    {"BM_XKeyCameraSilent", Robot::CameraSilent, Press::XKey},
};

struct Figures {
    double medianMs = 0;
    double worstMs = 0;
};

std::map<std::string, Figures> g_figures;

// Where a press goes; found on the panel's thread, posted to from any.
struct PressTarget {
    QObject* stopButton;
    QWidget* window;
};

void PostPress(const PressTarget& target, Press press) {
    if (press == Press::StopButton) {
        QMetaObject::invokeMethod(target.stopButton, "click", Qt::QueuedConnection);
        return;
    }
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(target.window, new QKeyEvent(type, Qt::Key_X, Qt::NoModifier, "x"));
}

void BM_Press(benchmark::State& state, Case c) {
    BenchSim sim{6};
    sim.Start();
    if (!g_telemetryLink.Hello(sim.Address()) || !g_commandLink.CheckVersion(sim.Address()))
        std::abort();
    if (c.robot == Robot::CameraSilent && (!g_commandLink.SendText("SIM:FAULT:frame:silent") ||
                                           g_commandLink.QueryVariable(kWaitVariable) == -1))
        std::abort();
    CSimpleDlg panel;
    panel.Create(IDD_SIMPLE);
    panel.ShowWindow(SW_SHOW);
    const PressTarget target{panel.GetDlgItem(panel::kStop)->GetSafeHwnd(), panel.GetSafeHwnd()};
    std::mt19937 random(static_cast<unsigned>(c.press) * 7 + 1);
    std::uniform_int_distribution<int> delayMs(0, kMostPressDelayMs);
    std::vector<double> ms;
    for (auto _ : state) {
        const std::uint64_t before = g_commandLog.NextSequence() - 1;
        const auto delay = std::chrono::milliseconds(delayMs(random));
        std::chrono::system_clock::time_point pressed;
        std::atomic<bool> posted = false;
        std::thread presser([&] {
            std::this_thread::sleep_for(delay);
            pressed = std::chrono::system_clock::now();
            PostPress(target, c.press);
            posted = true;
        });
        RunUntil([&] { return posted && StopSince(before).has_value(); }, std::chrono::seconds(10));
        presser.join();
        const std::optional<LoggedCommand> stop = StopSince(before);
        if (!stop) {
            state.SkipWithError("the stop never went out");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(stop->time - pressed).count());
        state.SetIterationTime(ms.back() / 1000);
    }
    panel.DestroyWindow();
    g_telemetryLink.Close();
    g_commandLink.Close();
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const Figures figures{ms[ms.size() / 2], ms.back()};
    state.counters["median_ms"] = figures.medianMs;
    state.counters["worst_ms"] = figures.worstMs;
    g_figures[c.name] = figures;
}

void PrintSummary() {
    std::fprintf(stderr, "\nFrom a press to the stop on the command socket, %d presses at random moments:\n",
                 kPresses);
    std::fprintf(stderr, "  %-26s %10s %10s\n", "", "median ms", "worst ms");
    for (const Case& c : kCases)
        if (const auto found = g_figures.find(c.name); found != g_figures.end())
            std::fprintf(stderr, "  %-26s %10.1f %10.1f\n", c.name, found->second.medianMs,
                         found->second.worstMs);
    for (const auto& [silent, healthy] : {std::pair{"BM_StopClickCameraSilent", "BM_StopClickHealthy"},
                                          std::pair{"BM_XKeyCameraSilent", "BM_XKeyHealthy"}}) {
        const auto s = g_figures.find(silent);
        const auto h = g_figures.find(healthy);
        if (s != g_figures.end() && h != g_figures.end() && h->second.medianMs > 0 && h->second.worstMs > 0)
            std::fprintf(stderr, "  %s against %s: median %.1fx, worst %.1fx\n", silent, healthy,
                         s->second.medianMs / h->second.medianMs, s->second.worstMs / h->second.worstMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    SetResources(VelkaroResources());
    QInputDevice::primaryKeyboard(); // made here: a key event made on the pressing thread would ask for it
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark(c.name, BM_Press, c)
            ->UseManualTime()
            ->Iterations(kPresses)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics(kFastest, Fastest);
    if (!RunBenchmarks(argc, argv))
        return 1;
    PrintSummary();
    return 0;
}
