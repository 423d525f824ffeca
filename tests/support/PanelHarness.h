// SPDX-License-Identifier: MIT
// Runs a control panel against the stand-in robot as the start-up sequence leaves it: both links connected
// and verified. Message boxes are collected, and the robot's command log is read back without its queries.
#pragma once

#include "platform/Dialog.h"
#include "tests/support/SimProcess.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class PanelHarness {
  public:
    explicit PanelHarness(std::vector<std::string> simArgs = {"--still"});
    ~PanelHarness();

    // Runs the panel modally; the action runs inside its loop. Exit is pressed afterwards unless the panel
    // has ended by then. Returns DoModal's result.
    int Run(CDialog& panel, const std::function<void(CDialog&)>& action);

    // The command texts the robot logged, variable queries left out; waits (bounded) for at least count.
    std::vector<std::string> Commands(std::size_t count = 0) const;
    std::string Text(CDialog& panel, int id) const { return panel.GetDlgItemText(id); }

    SimProcess sim;
    std::vector<std::string> boxes;
};

// Runs count ticks of the panel's timer, each until the panel has shown its result; the panel's own timer
// is stopped first, so that only these ticks run.
void RunTicks(CDialog& panel, int count);
// Longer than any tick can take against a robot that answers nothing: four requests' read deadlines, their
// retries' pauses and a reconnection's checks, with room for a loaded machine.
inline constexpr std::chrono::seconds kLongestTick{20};
