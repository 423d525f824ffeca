// SPDX-License-Identifier: MIT
// Telemetry array definitions, bounded in count and size.
#include "sim/TelemetryArrays.h"

namespace sim {
namespace {

// Keeps a map from array name to the variable names of its 2-byte elements: Dimension creates or
// resizes an array, Tie fills one element, Elements returns a copy of the list.
constexpr int kMaxArrayBytes = 4096;
constexpr std::size_t kMaxArrays = 256;

} // namespace

std::string TelemetryArrayName(int arrayByte) {
    return "_telem_array" + std::to_string(arrayByte & 0xFF);
}

bool CTelemetryArrays::Dimension(std::string_view name, int bytes) {
    if (bytes < 0 || bytes > kMaxArrayBytes || name.empty())
        return false;
    auto it = m_arrays.find(name);
    if (it == m_arrays.end()) {
        // The limit holds back new names only; a known array can still be resized.
        if (m_arrays.size() >= kMaxArrays)
            return false;
        it = m_arrays.emplace(std::string(name), std::vector<std::string>{}).first;
    }
    // 5 bytes give 2 elements. Ties within the new size are kept, and added elements start untied.
    it->second.resize(static_cast<std::size_t>(bytes / 2));
    return true;
}

bool CTelemetryArrays::Tie(std::string_view name, int element, std::string_view variable) {
    auto it = m_arrays.find(name);
    if (it == m_arrays.end() || element < 0 || static_cast<std::size_t>(element) >= it->second.size())
        return false;
    it->second[static_cast<std::size_t>(element)] = std::string(variable);
    return true;
}

std::optional<std::vector<std::string>> CTelemetryArrays::Elements(std::string_view name) const {
    auto it = m_arrays.find(name);
    if (it == m_arrays.end())
        return std::nullopt;
    return it->second;
}

} // namespace sim
