// SPDX-License-Identifier: MIT
// A test card: colour bars, a grey ramp, a square that moves with the frame count, and the frame count in
// digits, so that a wrong decode or a stuck picture shows at a glance.
#pragma once

#include "sim/Picture.h"

#include <cstdint>

namespace sim {

void DrawTestCard(std::uint32_t frameCount, Picture& out);

} // namespace sim
