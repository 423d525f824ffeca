// SPDX-License-Identifier: MIT
// The motion texts ("PLAY:ACTION:...") the stand-in robot logged, read once a marker text has arrived, so
// that a test can say what was not sent without waiting out a guess.
#pragma once

#include "tests/support/SimProcess.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

inline constexpr const char* kMarkerText = "PLAY:ACTION:LIE";

// Waits (bounded) until the log's last motion is the marker; the marker stays in the list.
inline std::vector<std::string> MotionsUntilMarker(const SimProcess& sim) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::string> motions;
    for (;;) {
        motions.clear();
        for (const std::string& line : sim.Commands())
            if (line.rfind("PLAY:ACTION:", 0) == 0)
                motions.push_back(line);
        if ((!motions.empty() && motions.back() == kMarkerText) ||
            std::chrono::steady_clock::now() > deadline)
            return motions;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
