// SPDX-License-Identifier: MIT
// Writes a picture as a binary PPM file, so a test or a user can see exactly what the camera drew.
#pragma once

#include "sim/Picture.h"

#include <string>

namespace sim {

// False when the file could not be written whole.
bool WritePpm(const std::string& path, const Picture& picture);

} // namespace sim
