// SPDX-License-Identifier: MIT
#include "tests/support/PanelHarness.h"
#include "panels/PanelRobot.h"

#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "panels/PanelDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

PanelHarness::PanelHarness(std::vector<std::string> simArgs) : sim(std::move(simArgs)) {
    g_drive.Reset(); // no earlier test's walk carries over
    EXPECT_TRUE(g_telemetryLink.Hello(sim.Address()));
    EXPECT_TRUE(g_commandLink.CheckVersion(sim.Address()));
    SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
}

PanelHarness::~PanelHarness() {
    SetMessageBoxInterceptor(nullptr);
    SetModalDialogHook(nullptr);
    g_telemetryLink.Close();
    g_commandLink.Close();
}

int PanelHarness::Run(CDialog& panel, const std::function<void(CDialog&)>& action) {
    SetModalDialogHook([&action](CDialog& dialog) {
        action(dialog);
        if (dialog.GetSafeHwnd()->isVisible())
            ClickControl(dialog, panel::kExit);
    });
    const int result = panel.DoModal();
    SetModalDialogHook(nullptr);
    return result;
}

std::vector<std::string> PanelHarness::Commands(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::string> commands;
    for (;;) {
        commands.clear();
        for (const std::string& line : sim.Commands())
            if (line.rfind("PRINT:", 0) != 0)
                commands.push_back(line);
        if (commands.size() >= count || std::chrono::steady_clock::now() > deadline)
            return commands;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void RunTicks(CDialog& panel, int count) {
    // Ticks run by hand only: the panel's own timer would add ticks of its own while this waits.
    panel.KillTimer(panel::kTimerId);
    auto* robotPanel = dynamic_cast<CPanelDlg*>(&panel);
    const auto until = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kLongestTick;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // A tick the timer started before is seen to its end first, so that it is not taken for one of these.
    until([] { return !g_robot.Link().Busy(); });
    for (int i = 0; i < count; ++i) {
        const std::uint64_t shown = robotPanel != nullptr ? robotPanel->TicksShown() : 0;
        RunTimerTick(panel, panel::kTimerId);
        if (robotPanel == nullptr || !g_robot.Link().Running())
            continue;
        // The robot's worker makes the requests; the tick is done once the panel has shown its result.
        until([&] { return robotPanel->TicksShown() > shown; });
        EXPECT_GT(robotPanel->TicksShown(), shown) << "tick " << i + 1 << " showed no result";
    }
}
