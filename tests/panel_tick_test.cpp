// SPDX-License-Identifier: MIT
// A panel's ticks as its listeners (the view window, the phones) see them: each result the robot's worker
// hands over is shown once and reaches every listener once, also when two ticks' results were merged because
// the window was busy meanwhile.
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/PanelHarness.h"
#include "vision/PanelTick.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class CountingListener final : public CTickListener {
  public:
    void TakeTick(const PanelTick& tick) override {
        ++ticks;
        pictures += tick.picture != nullptr ? 1 : 0;
        live = tick.LiveAt(TickClockNow());
    }
    int ticks = 0;
    int pictures = 0;
    bool live = false;
};

// Waits, without letting the window's loop run, until the worker has made count results in all.
void WaitForWorker(std::uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestTick;
    while (g_robot.Link().TicksDone() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(g_robot.Link().TicksDone(), count);
}

} // namespace

TEST(PanelTick, EachResultReachesEveryListenerOnceAndMergedResultsOnceInAll) {
    PanelHarness harness;
    CSimpleDlg panel;
    CountingListener phone;
    CountingListener other;
    harness.Run(panel, [&](CDialog& dialog) {
        panel.AddTickListener(phone);
        panel.AddTickListener(other);
        RunTicks(dialog, 3);
        EXPECT_EQ(phone.ticks, 3);
        EXPECT_EQ(phone.pictures, 3);
        EXPECT_TRUE(phone.live);

        // Two ticks whose results come while the window is busy: shown as one.
        const std::uint64_t shown = panel.TicksShown();
        const std::uint64_t done = g_robot.Link().TicksDone();
        RunTimerTick(dialog, panel::kTimerId);
        WaitForWorker(done + 1);
        RunTimerTick(dialog, panel::kTimerId);
        WaitForWorker(done + 2);
        const auto deadline = std::chrono::steady_clock::now() + kLongestTick;
        while (g_robot.Link().Busy() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(panel.TicksShown(), shown + 1);
        panel.RemoveTickListener(other);
        RunTicks(dialog, 1);
    });
    EXPECT_EQ(phone.ticks, 5);
    EXPECT_EQ(phone.pictures, 5);
    EXPECT_EQ(other.ticks, 4) << "a listener removed gets no more";
}
