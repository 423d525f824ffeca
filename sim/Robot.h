// SPDX-License-Identifier: MIT
// The stand-in robot as both channels see it: carries out commands, answers variables, renders and
// encodes camera frames and maps, builds telemetry blocks and audio. The world is brought up to the
// clock's time before every answer.
#pragma once

#include "sim/AudioStream.h"
#include "sim/CommandText.h"
#include "sim/LinkPace.h"
#include "sim/Options.h"
#include "sim/Picture.h"
#include "sim/Renderer.h"
#include "sim/SimClock.h"
#include "sim/TelemetryArrays.h"
#include "sim/Variables.h"
#include "sim/World.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

class CRobot {
  public:
    explicit CRobot(const SimOptions& options);

    void Carry(const Command& command);
    int Variable(std::string_view name);
    // A new frame of what the camera sees now; each call counts one frame.
    std::span<const std::uint8_t> CameraFrame();
    std::span<const std::uint8_t> ColorMap();
    // The block of the array "_telem_array<byte>"; empty when that array is undefined.
    void TelemetryBlock(int arrayByte, std::vector<std::uint8_t>& out);
    void StartAudio(CAudioCursor& cursor);
    void TakeAudio(CAudioCursor& cursor, std::vector<std::uint8_t>& out);
    // The fault switched on for replies to this telemetry request ("SIM:FAULT:..."), if any.
    ReplyFault ReplyFaultFor(std::uint8_t request) const { return m_replyFaults[request]; }
    // How the telemetry replies are paced now (the options, then "SIM:LINK:...").
    const LinkPace& Link() const { return m_link; }

    const Picture& LastPicture() const { return m_picture; }
    const CWorld& World() const { return m_world; }

  private:
    void CatchUp();
    void See(bool newFrame);

    const SimOptions& m_options;
    CSimClock m_clock;
    CWorld m_world;
    CVariables m_variables;
    CTelemetryArrays m_arrays;
    CRoomRenderer m_renderer;
    std::array<ReplyFault, 256> m_replyFaults{};
    LinkPace m_link;

    Picture m_picture{};
    sim::ColorMap m_map{};
    sim::CameraFrame m_frame{};
    std::uint32_t m_frameCount = 0;
    bool m_seen = false; // picture and map show the world as it is now
    std::int64_t m_caughtUpAt = -1;
    bool m_dumpFailed = false;
};

} // namespace sim
