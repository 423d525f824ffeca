// SPDX-License-Identifier: MIT
// How the links and the sound stand at the end of a panel tick, for the view's status line.
#pragma once

#include <optional>

struct LinkReadout {
    bool linkLost = false;            // a channel that the robot hung up, or that is closed
    std::optional<int> soundQueuedMs; // with audio on
};
