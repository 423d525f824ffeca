// SPDX-License-Identifier: MIT
// The telemetry channel of one client: the hello handshake, framed camera, map, audio and telemetry block
// replies, the audio start, and the hello faults. One request is taken at a time.
#pragma once

#include "sim/AudioStream.h"
#include "sim/Options.h"
#include "sim/ReplyFramer.h"
#include "sim/Session.h"

#include <optional>

namespace sim {

class CReplay;
class CRobot;

class CTelemetrySession : public CSession {
  public:
    CTelemetrySession(CRobot& robot, const SimOptions& options, CReplyFramer& framer,
                      CReplay* replay = nullptr);
    StepResult Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply) override;

  private:
    void Hello(std::vector<std::uint8_t>& reply);
    std::optional<StepResult> Replay(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply);

    CRobot& m_robot;
    const SimOptions& m_options;
    CReplyFramer& m_framer;
    CReplay* m_replay;
    int m_hellos = 0;
    bool m_silent = false; // after a cut-short hello nothing more is answered
    CAudioCursor m_audio;
    std::vector<std::uint8_t> m_payload;
};

} // namespace sim
