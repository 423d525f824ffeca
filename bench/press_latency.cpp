// SPDX-License-Identifier: MIT
// A Stop pressed while the robot's telemetry link is slow, silent or the whole robot frozen, measured on the
// real clock: a Simple panel ticks every 250 ms against velkaro-sim, whose telemetry replies are paced like a
// wireless link, and a press (a click on Stop, the X key, or a game controller's south button) comes from
// another thread at a random moment, as the operator's would. The time is from the press to the stop text
// going out on the command socket, as the command log has it. Beside it, the UI thread's longest stall (the
// largest gap of a 5 ms timer), and the process's processor time per tick with nothing else going on. The
// baseline is the same press on loopback; medians, worsts and their ratios follow on stderr. Run by hand;
// each benchmark runs once, 25 presses.
#include "bench/BenchRun.h"
#include "bench/BenchSim.h"
#include "link/CommandLog.h"
#include "link/LinkSocket.h"
#include "link/WireFormat.h"
#include "pad/Gamepad.h"
#include "pad/VirtualPad.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/IntervalTimer.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kPresses = 25;
// Presses come up to this long after the last one went out: across every phase of a slow or silent tick (a
// timer period and a read deadline).
constexpr int kMostPressDelayMs = 2000;

// The telemetry link as the sim paces it ("SIM:LINK:<KB/s>:<ms>"), its camera silent, or the robot frozen.
enum class Robot { Loopback, Link600, Link150, Silent, Frozen };
enum class Press { StopButton, XKey, PadSouth };

struct Case {
    const char* name;
    Robot robot;
    Press press;
};

constexpr Case kCases[] = {
    {"BM_StopClickLoopback", Robot::Loopback, Press::StopButton},
    {"BM_XKeyLoopback", Robot::Loopback, Press::XKey},
    {"BM_PadSouthLoopback", Robot::Loopback, Press::PadSouth},
    {"BM_StopClick600KBs10ms", Robot::Link600, Press::StopButton},
    {"BM_XKey600KBs10ms", Robot::Link600, Press::XKey},
    {"BM_StopClick150KBs30ms", Robot::Link150, Press::StopButton},
    {"BM_XKey150KBs30ms", Robot::Link150, Press::XKey},
    {"BM_PadSouth150KBs30ms", Robot::Link150, Press::PadSouth},
    {"BM_StopClickSilent", Robot::Silent, Press::StopButton},
    {"BM_XKeySilent", Robot::Silent, Press::XKey},
    {"BM_PadSouthSilent", Robot::Silent, Press::PadSouth},
    {"BM_StopClickFrozen", Robot::Frozen, Press::StopButton},
    {"BM_XKeyFrozen", Robot::Frozen, Press::XKey},
};

const char* SetUpText(Robot robot) {
    switch (robot) {
    case Robot::Link600:
        return "SIM:LINK:600:10";
    case Robot::Link150:
        return "SIM:LINK:150:30";
    case Robot::Silent:
        return "SIM:FAULT:frame:silent";
    case Robot::Loopback:
    case Robot::Frozen:
        break;
    }
    return nullptr;
}

// The UI thread's longest stall while it runs: the largest gap between the ticks of a 5 ms timer.
class StallWatch {
  public:
    StallWatch() : m_timer([this] { Beat(); }) { m_timer.Start(5); }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(m_longest).count(); }

  private:
    void Beat() {
        const auto now = std::chrono::steady_clock::now();
        if (m_last)
            m_longest = std::max(m_longest, now - *m_last);
        m_last = now;
    }

    CIntervalTimer m_timer;
    std::optional<std::chrono::steady_clock::time_point> m_last;
    std::chrono::steady_clock::duration m_longest{};
};

double ProcessorMs() {
    return ProcessorSeconds(RUSAGE_SELF) * 1e3;
}

struct Figures {
    double medianMs = 0;
    double worstMs = 0;
    double stallMs = 0;
    double processorMsPerTick = 0;
};

std::map<std::string, Figures> g_figures;
double g_processorMsPerTick = 0;
constexpr auto kProcessorRun = std::chrono::seconds(10);

// Where a press goes; found on the panel's thread, posted to from any.
struct PressTarget {
    QObject* stopButton;
    QWidget* window;
    CVirtualPad*
        pad; // with a pad's presses; SDL's pad is moved on the panel's thread, as a device's would be
};

void PostPress(const PressTarget& target, Press press) {
    if (press == Press::StopButton) {
        QMetaObject::invokeMethod(target.stopButton, "click", Qt::QueuedConnection);
        return;
    }
    if (press == Press::PadSouth) {
        // Held until the stop has gone out: SDL reports a press and release within one poll as nothing.
        QMetaObject::invokeMethod(
            target.window, [pad = target.pad] { pad->Button(PadButton::South, true); }, Qt::QueuedConnection);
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
    // A query is a round trip: the robot has taken the set-up before the panel starts.
    if (const char* text = SetUpText(c.robot);
        text != nullptr &&
        (!g_commandLink.SendText(text) || g_commandLink.QueryVariable(kWaitVariable) == -1))
        std::abort();
    CSimpleDlg panel;
    panel.Create(IDD_SIMPLE);
    panel.ShowWindow(SW_SHOW);
    if (c.robot == Robot::Frozen)
        sim.Freeze();
    const StallWatch stalls;
    const double processorBefore = ProcessorMs();
    const std::uint64_t ticksBefore = g_robot.Link().TicksDone();
    const auto started = std::chrono::steady_clock::now();
    // A pad drives only while a window of the program is active.
    panel.GetSafeHwnd()->activateWindow();
    RunUntil([&] { return QApplication::activeWindow() == panel.GetSafeHwnd(); }, std::chrono::seconds(2));
    CGamepad gamepad(g_drive, kVirtualPadName);
    std::optional<CVirtualPad> pad;
    if (c.press == Press::PadSouth) {
        if (!gamepad.Start())
            std::abort();
        pad.emplace();
        RunUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    const PressTarget target{panel.GetDlgItem(panel::kStop)->GetSafeHwnd(), panel.GetSafeHwnd(),
                             pad ? &*pad : nullptr};
    std::mt19937 random(static_cast<unsigned>(c.press) * 7 + 1);
    std::uniform_int_distribution<int> delayMs(0, kMostPressDelayMs);
    std::vector<double> ms;
    for (auto _ : state) {
        const std::uint64_t before = g_commandLog.NextSequence() - 1;
        const auto pressed = PressAfter(
            std::chrono::milliseconds(delayMs(random)), [&] { PostPress(target, c.press); },
            [&] { return StopSince(g_commandLog, before).has_value(); });
        if (pad) {
            pad->Button(PadButton::South, false);
            RunUntil([] { return false; }, std::chrono::milliseconds(50));
        }
        const std::optional<std::chrono::system_clock::time_point> stop = StopSince(g_commandLog, before);
        if (!stop) {
            state.SkipWithError("the stop never went out");
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(*stop - pressed).count());
        state.SetIterationTime(ms.back() / 1000);
    }
    const double processorMs = ProcessorMs() - processorBefore;
    const std::uint64_t ticks = g_robot.Link().TicksDone() - ticksBefore;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double stallMs = stalls.LongestMs();
    panel.DestroyWindow();
    g_telemetryLink.Close();
    g_commandLink.Close();
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const Figures figures{ms[ms.size() / 2], ms.back(), stallMs,
                          ticks > 0 ? processorMs / static_cast<double>(ticks) : 0};
    state.counters["median_ms"] = figures.medianMs;
    state.counters["worst_ms"] = figures.worstMs;
    state.counters["stall_ms"] = figures.stallMs;
    state.counters["cpu_ms_per_tick"] = figures.processorMsPerTick;
    // Ticks whose requests came back, a second: the picture rate where the camera answers.
    state.counters["ticks_per_s"] = static_cast<double>(ticks) / seconds;
    g_figures[c.name] = figures;
}

// The process's processor time per tick with nothing else going on: a Simple panel on loopback for 10 s, the
// event loop left to itself (no press, no stall watch, no polling of the log).
void BM_ProcessorPerTick(benchmark::State& state) {
    BenchSim sim{7};
    sim.Start();
    if (!g_telemetryLink.Hello(sim.Address()) || !g_commandLink.CheckVersion(sim.Address()))
        std::abort();
    CSimpleDlg panel;
    panel.Create(IDD_SIMPLE);
    panel.ShowWindow(SW_SHOW);
    for (auto _ : state) {
        const double before = ProcessorMs();
        const std::uint64_t ticksBefore = g_robot.Link().TicksDone();
        QEventLoop loop;
        QTimer::singleShot(kProcessorRun, &loop, &QEventLoop::quit);
        loop.exec();
        const std::uint64_t ticks = g_robot.Link().TicksDone() - ticksBefore;
        g_processorMsPerTick = ticks > 0 ? (ProcessorMs() - before) / static_cast<double>(ticks) : 0;
        state.counters["cpu_ms_per_tick"] = g_processorMsPerTick;
        state.counters["ticks"] = static_cast<double>(ticks);
    }
    panel.DestroyWindow();
    g_telemetryLink.Close();
    g_commandLink.Close();
}

void PrintSummary() {
    std::fprintf(stderr, "\nFrom a press to the stop on the command socket, %d presses at random moments:\n",
                 kPresses);
    std::fprintf(stderr, "  %-26s %10s %10s %10s %14s\n", "", "median ms", "worst ms", "stall ms",
                 "cpu ms/tick");
    for (const Case& c : kCases)
        if (const auto found = g_figures.find(c.name); found != g_figures.end())
            std::fprintf(stderr, "  %-26s %10.1f %10.1f %10.1f %14.3f\n", c.name, found->second.medianMs,
                         found->second.worstMs, found->second.stallMs, found->second.processorMsPerTick);
    std::fprintf(stderr, "  processor time per tick, loopback, nothing else running: %.3f ms\n",
                 g_processorMsPerTick);
    // The same press on loopback.
    const auto baseline = [](Press press) {
        for (const Case& c : kCases)
            if (c.robot == Robot::Loopback && c.press == press)
                return g_figures.find(c.name);
        return g_figures.end();
    };
    for (const Case& c : kCases) {
        const auto measured = g_figures.find(c.name);
        const auto base = baseline(c.press);
        if (c.robot == Robot::Loopback || measured == g_figures.end() || base == g_figures.end() ||
            base->second.medianMs <= 0 || base->second.worstMs <= 0)
            continue;
        std::fprintf(stderr, "  %s against loopback: median %.1fx, worst %.1fx\n", c.name,
                     measured->second.medianMs / base->second.medianMs,
                     measured->second.worstMs / base->second.worstMs);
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
    benchmark::RegisterBenchmark("BM_ProcessorPerTick", BM_ProcessorPerTick)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
    if (!RunBenchmarks(argc, argv))
        return 1;
    PrintSummary();
    return 0;
}
