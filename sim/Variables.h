// SPDX-License-Identifier: MIT
// Robot variables that do not come from the world: values fixed by options (which win over everything)
// and values set by "SET" texts on the command channel.
#pragma once

#include "link/WireFormat.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The oldest version the client takes, as a robot that barely passes.
inline constexpr int kDefaultRobotVersion = kSmallestRobotVersion;
inline constexpr int kDefaultAiboType = 7;

class CVariables {
  public:
    explicit CVariables(const std::map<std::string, int>& fixed);
    std::optional<int> Fixed(std::string_view name) const;
    std::optional<int> Stored(std::string_view name) const;
    void Store(std::string_view name, int value);

  private:
    std::map<std::string, int, std::less<>> m_fixed;
    std::map<std::string, int, std::less<>> m_stored;
};

} // namespace sim
