// SPDX-License-Identifier: MIT
// What the server asks of a channel: take one whole request from the front of the received bytes and
// produce its reply, sent by the server in one write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

struct StepResult {
    std::size_t consumed = 0;     // 0 while the request at the front is incomplete
    bool close = false;           // close the connection now, without a reply
    bool closeAfterReply = false; // close it once this reply is out
};

class CSession {
  public:
    virtual ~CSession() = default;
    virtual StepResult Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply) = 0;
};

} // namespace sim
