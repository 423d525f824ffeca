// SPDX-License-Identifier: MIT
// Fixed and stored robot variables.
#include "sim/Variables.h"

namespace sim {

namespace {

// Bounds the memory a client can make the simulator hold with SET texts.
constexpr std::size_t kMaxStoredVariables = 1024;

} // namespace

CVariables::CVariables(const std::map<std::string, int>& fixed)
    : m_fixed{{"KV_Version", kDefaultRobotVersion}, {"AiboType", kDefaultAiboType}} {
    for (const auto& [name, value] : fixed)
        m_fixed[name] = value;
}

std::optional<int> CVariables::Fixed(std::string_view name) const {
    auto it = m_fixed.find(name);
    return it == m_fixed.end() ? std::nullopt : std::optional<int>(it->second);
}

std::optional<int> CVariables::Stored(std::string_view name) const {
    auto it = m_stored.find(name);
    return it == m_stored.end() ? std::nullopt : std::optional<int>(it->second);
}

void CVariables::Store(std::string_view name, int value) {
    auto it = m_stored.find(name);
    if (it != m_stored.end())
        it->second = value;
    else if (m_stored.size() < kMaxStoredVariables)
        m_stored.emplace(std::string(name), value);
}

} // namespace sim
