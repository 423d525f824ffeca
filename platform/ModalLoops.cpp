// SPDX-License-Identifier: MIT
#include "platform/ModalLoops.h"

#include "platform/WinApp.h"

#include <vector>

namespace modal {

namespace {

std::vector<std::function<void()>>& Loops() {
    static std::vector<std::function<void()>> loops;
    return loops;
}

} // namespace

Running::Running(std::function<void()> end) {
    Loops().push_back(std::move(end));
}

Running::~Running() {
    Loops().pop_back();
}

void EndAll() {
    // Ending a loop only asks it to return, so the list stays as it is while this runs.
    const std::vector<std::function<void()>> loops = Loops();
    for (auto end = loops.rbegin(); end != loops.rend(); ++end)
        (*end)();
}

bool Refused() {
    const CWinApp* app = AfxGetApp();
    return app != nullptr && app->IsEnding();
}

} // namespace modal
