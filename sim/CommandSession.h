// SPDX-License-Identifier: MIT
// The command channel of one client: NUL-terminated texts, each logged and handed to the robot; variable
// queries answered with the echo and the value, each ending in a NUL.
#pragma once

#include "sim/CommandLog.h"
#include "sim/Options.h"
#include "sim/Session.h"

namespace sim {

class CReplay;
class CRobot;

class CCommandSession : public CSession {
  public:
    // connection: its number in the log.
    CCommandSession(CRobot& robot, const SimOptions& options, CCommandLog& log, int connection,
                    CReplay* replay = nullptr);
    StepResult Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply) override;

  private:
    CRobot& m_robot;
    const SimOptions& m_options;
    CCommandLog& m_log;
    int m_connection;
    CReplay* m_replay;
};

// A text without its NUL longer than this is taken as it stands, so a client cannot make us buffer more.
inline constexpr std::size_t kMaxCommandText = 4096;

} // namespace sim
