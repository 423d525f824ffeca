// SPDX-License-Identifier: MIT
// Telemetry arrays defined on the command channel ("KV_DIM", "KV_SETVARADDR"): which variable each 2-byte
// element stands for. Building the block from variable values is the robot's job.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The array that request "6" with byte b reads.
std::string TelemetryArrayName(int arrayByte);

class CTelemetryArrays {
  public:
    // Sizes are in bytes; an odd size loses its lowest bit. False when refused (negative or too large).
    bool Dimension(std::string_view name, int bytes);
    // False when the array is unknown or the element lies outside it.
    bool Tie(std::string_view name, int element, std::string_view variable);
    // Element variable names, an empty name for an untied element; nothing when the array is undefined.
    std::optional<std::vector<std::string>> Elements(std::string_view name) const;

  private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_arrays;
};

} // namespace sim
