// SPDX-License-Identifier: MIT
// The robot's IPv4 address as four octets in written order (its text form is app/AddressText.h's).
#pragma once

#include <array>
#include <cstdint>

using RobotAddress = std::array<std::uint8_t, 4>;

inline constexpr RobotAddress kDefaultRobotAddress = {10, 0, 1, 100};
