// SPDX-License-Identifier: MIT
// The telemetry array the Complex panel defines on the robot and the block it reads back: which variable
// each element holds, and the element's value as the robot sends it (signed 16-bit little-endian).
#pragma once

#include "link/WireFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

// The block's elements, in the order of their names below.
enum class TelemetryValue { Wait, Battery, BatteryTemperature, BodyTemperature, Distance, PinkBall };

inline constexpr const char* kTelemetryVariables[] = {
    kWaitVariable,     kBatteryVariable, kBatteryTemperatureVariable, kBodyTemperatureVariable,
    kDistanceVariable, kBallVariable};
inline constexpr int kTelemetryValues = static_cast<int>(std::size(kTelemetryVariables));
static_assert(kTelemetryBlockSize == 2 * kTelemetryValues);

// The names as the array's set-up takes them: "Wait;Batt_Rest;...".
inline const char* TelemetryNames() {
    static const std::string joined = [] {
        std::string names;
        for (const char* variable : kTelemetryVariables)
            names += (names.empty() ? "" : ";") + std::string(variable);
        return names;
    }();
    return joined.c_str();
}

using TelemetryBlock = std::array<std::uint8_t, kTelemetryBlockSize>;

// One element's value; element is below kTelemetryValues and block holds at least its two bytes.
inline int TelemetryElement(std::span<const std::uint8_t> block, int element) {
    const std::size_t at = 2 * static_cast<std::size_t>(element);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(block[at] | block[at + 1] << 8));
}

inline int ValueOf(const TelemetryBlock& block, TelemetryValue value) {
    return TelemetryElement(block, static_cast<int>(value));
}
