// SPDX-License-Identifier: MIT
// Frames telemetry replies (4-byte signed little-endian length, then the payload) and applies the framing
// faults: empty replies, a wrong camera frame length or magic, replies cut short, and those switched on while
// the robot runs.
#pragma once

#include "sim/CommandText.h"
#include "sim/Options.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

class CReplyFramer {
  public:
    explicit CReplyFramer(const SimOptions& options);
    // True while the first N framed requests of the whole run are still to be answered with length 0.
    bool TakeEmpty();
    void Frame(std::uint8_t request, std::span<const std::uint8_t> payload,
               std::vector<std::uint8_t>& out) const;

  private:
    const SimOptions& m_options;
    int m_emptyLeft;
};

void AppendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);

// Applies a fault switched on while the robot runs to one framed reply (Silent is the caller's: no reply at
// all). True when the connection is to be closed once the reply is out.
bool BreakReply(ReplyFault fault, std::vector<std::uint8_t>& reply);

} // namespace sim
