// SPDX-License-Identifier: MIT
// From a key press to the text leaving the socket: a drive key given to a panel's window goes through the
// window layer's key routing, the key map and the panel's walk to the command link within the event's own
// handling. Against the floor of sending the same two texts on the link directly, in one run; the ratio
// follows on stderr. The counter "late" counts key events after which the robot's end had not yet received
// the text: it stays 0.
#include "bench/BenchRun.h"
#include "bench/CommandRobotEnd.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kWalk = "PLAY:ACTION:WALK:0:10000";
constexpr const char* kStop = "PLAY:ACTION:STOP_WALK";
constexpr std::uint8_t kBenchNetwork = 4;

std::size_t TextBytes(const char* text) {
    return std::strlen(text) + 1;
}

void BM_SendTextFloor(benchmark::State& state) {
    CommandRobotEnd robot(kBenchNetwork);
    for (auto _ : state) {
        g_commandLink.SendText(kWalk);
        robot.Settle(TextBytes(kWalk));
        g_commandLink.SendText(kStop);
        robot.Settle(TextBytes(kStop));
    }
}
BENCHMARK(BM_SendTextFloor)->ComputeStatistics(kFastest, Fastest);

void BM_KeyPressAndRelease(benchmark::State& state) {
    CommandRobotEnd robot(kBenchNetwork);
    CSimpleDlg panel;
    panel.Create(IDD_SIMPLE);
    QWidget* window = panel.GetSafeHwnd();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, "w");
    int late = 0;
    for (auto _ : state) {
        QApplication::sendEvent(window, &press);
        if (!robot.Received(TextBytes(kWalk))) {
            ++late;
            robot.Settle(TextBytes(kWalk));
        }
        QApplication::sendEvent(window, &release);
        if (!robot.Received(TextBytes(kStop))) {
            ++late;
            robot.Settle(TextBytes(kStop));
        }
    }
    state.counters["late"] = late;
    panel.DestroyWindow();
}
BENCHMARK(BM_KeyPressAndRelease)->ComputeStatistics(kFastest, Fastest);

void PrintSummary(const BenchTimes& ns) {
    const auto floor = ns.find("BM_SendTextFloor");
    const auto keys = ns.find("BM_KeyPressAndRelease");
    if (floor == ns.end() || keys == ns.end())
        return;
    std::fprintf(stderr,
                 "\nA drive key pressed and released, to both texts received, in processor time (fastest "
                 "repetition):\n  %.1f us, %.2fx sending the two texts directly (%.1f us)\n",
                 keys->second / 1e3, keys->second / floor->second, floor->second / 1e3);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    SetResources(VelkaroResources());
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    PrintSummary(*times);
    return 0;
}
