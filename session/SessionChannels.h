// SPDX-License-Identifier: MIT
// What goes into a session file: its channels, each raw reply on the channel of its request, the texts, the
// viewable JPEG of each whole camera frame, the telemetry readout, and the robot's metadata gathered from
// the replies. Runs on the writer's thread; no Qt in its interface.
#pragma once

#include "session/McapWriter.h"
#include "session/TelemetryReadout.h"
#include "vision/CameraFrame.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSessionChannels {
  public:
    // Adds the channels and schemas to a writer that has just begun, each topic after prefix (a team's robot
    // "/robot2"; empty for a lone robot); the JPEG channel only when viewable.
    void Begin(CMcapWriter& writer, bool viewable, const std::string& prefix);
    // Each false when a write failed (the writer says why).
    bool WriteReply(CMcapWriter& writer, std::uint64_t time, std::span<const std::uint8_t> raw);
    bool WriteAnswer(CMcapWriter& writer, std::uint64_t time, std::span<const std::uint8_t> raw);
    bool WriteText(CMcapWriter& writer, std::uint64_t time, std::span<const std::uint8_t> payload);
    // What the replies told of the robot, for the file's last metadata record; empty when nothing.
    const McapPairs& Robot() const { return m_robot; }

  private:
    bool WriteJson(CMcapWriter& writer, std::uint16_t channel, std::uint64_t time, std::string_view json);
    void SetRobot(const char* key, std::string value);

    bool m_viewable = true;
    CTelemetryReadout m_readout;
    McapPairs m_robot;
    std::uint16_t m_hello = 0, m_camera = 0, m_colorMap = 0, m_audio = 0, m_block = 0, m_other = 0,
                  m_answer = 0, m_command = 0, m_image = 0, m_telemetry = 0;
    PhotoBuffer m_picture{};
    std::vector<std::uint8_t> m_jpeg;
};
