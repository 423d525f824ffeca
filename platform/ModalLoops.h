// SPDX-License-Identifier: MIT
// The modal loops running now, innermost last, each with the way to end it. Internal to the window layer.
#pragma once

#include <functional>

namespace modal {

// Holds its loop's place while the loop runs.
class Running {
  public:
    explicit Running(std::function<void()> end);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Ends every running loop, innermost first.
void EndAll();

// True once the application is ending: no new modal loop starts.
bool Refused();

} // namespace modal
