// SPDX-License-Identifier: MIT
// What the stand-in robot logged, read once a marker text has arrived, so that a test can say what was not
// sent without waiting out a guess.
#pragma once

#include "tests/support/SimProcess.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr const char* kMarkerText = "PLAY:ACTION:LIE";

// The logged texts that start with prefix, variable queries left out, once the last of them is the marker
// (a bounded wait; the marker stays in the list).
inline std::vector<std::string> LoggedUntil(const SimProcess& sim, std::string_view marker,
                                            std::string_view prefix = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::string> texts;
    for (;;) {
        texts.clear();
        for (const std::string& line : sim.Commands())
            if (line.starts_with(prefix) && !line.starts_with("PRINT:"))
                texts.push_back(line);
        if ((!texts.empty() && texts.back() == marker) || std::chrono::steady_clock::now() > deadline)
            return texts;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The motion texts, up to the marker the test ended with (Lie).
inline std::vector<std::string> MotionsUntilMarker(const SimProcess& sim) {
    return LoggedUntil(sim, kMarkerText, "PLAY:ACTION:");
}
