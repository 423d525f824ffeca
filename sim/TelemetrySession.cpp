// SPDX-License-Identifier: MIT
// Telemetry requests and their replies.
#include "sim/TelemetrySession.h"

#include "sim/Protocol.h"
#include "sim/Replay.h"
#include "sim/Robot.h"

namespace sim {
namespace {

// A hello cut short after this many bytes, as a robot that stalls mid-reply.
constexpr std::size_t kShortHelloBytes = 10;

} // namespace

CTelemetrySession::CTelemetrySession(CRobot& robot, const SimOptions& options, CReplyFramer& framer,
                                     CReplay* replay)
    : m_robot(robot), m_options(options), m_framer(framer), m_replay(replay) {}

// A request the session saw gets its recorded reply; a cut one is cut again.
std::optional<StepResult> CTelemetrySession::Replay(std::span<const std::uint8_t> input,
                                                    std::vector<std::uint8_t>& reply) {
    // Step has checked that input is not empty. A block request is looked up by both of its bytes,
    // so each array has its own recording.
    const std::size_t size = input[0] == kTelemetryBlockRequest ? 2 : 1;
    // A result with nothing consumed makes Step wait for the second byte instead of answering
    // live.
    if (input.size() < size)
        return StepResult{};
    const ReplayReply* recorded = m_replay->Telemetry(std::string(input.begin(), input.begin() + size));
    if (recorded == nullptr)
        return std::nullopt;
    reply = recorded->bytes;
    StepResult result{size, false};
    // The server looks at closeAfterReply only when there are reply bytes, so a recorded hangup
    // without any must use close.
    result.close = recorded->hungUp && reply.empty();
    result.closeAfterReply = recorded->hungUp;
    return result;
}

StepResult CTelemetrySession::Step(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& reply) {
    if (input.empty())
        return {};
    // Swallows whatever comes, so the connection stays open without an answer.
    if (m_silent)
        return {input.size(), false};
    if (m_replay != nullptr)
        if (const std::optional<StepResult> replayed = Replay(input, reply))
            return *replayed;
    const std::uint8_t request = input[0];
    if (m_options.closeOnByte && *m_options.closeOnByte == request)
        return {1, true};

    switch (request) {
    case kHandshakeByte:
        Hello(reply);
        return {1, false};
    case kAudioStartRequest:
        m_robot.StartAudio(m_audio);
        return {1, false};
    case kCameraFrameRequest:
    case kColorMapRequest:
    case kAudioRequest:
        break;
    case kTelemetryBlockRequest:
        // Consumes nothing until the array byte is there; the server then offers both bytes again.
        if (input.size() < 2)
            return {};
        break;
    default:
        return {1, false}; // a request we do not know gets no answer, as on the robot
    }

    const std::size_t consumed = request == kTelemetryBlockRequest ? 2 : 1;
    const ReplyFault fault = m_robot.ReplyFaultFor(request);
    // Returns before the robot is asked for data, so a silenced camera request counts no frame.
    if (fault == ReplyFault::Silent)
        return {consumed, false};
    m_payload.clear();
    // When this is true the payload stays empty but is still framed, and the robot's frame count
    // and the audio cursor are left alone.
    if (!m_framer.TakeEmpty()) {
        if (request == kCameraFrameRequest) {
            auto frame = m_robot.CameraFrame();
            m_payload.assign(frame.begin(), frame.end());
        } else if (request == kColorMapRequest) {
            auto map = m_robot.ColorMap();
            m_payload.assign(map.begin(), map.end());
        } else if (request == kAudioRequest) {
            m_robot.TakeAudio(m_audio, m_payload);
        } else {
            m_robot.TelemetryBlock(input[1], m_payload);
        }
    }
    m_framer.Frame(request, m_payload, reply);
    StepResult result{consumed, false};
    // Applied after framing, to the bytes as they would be sent; its result decides whether the
    // connection ends after them.
    result.closeAfterReply = BreakReply(fault, reply);
    return result;
}

void CTelemetrySession::Hello(std::vector<std::uint8_t>& reply) {
    ++m_hellos;
    // The first hello of a connection is the handshake and later ones count as pings, so the ping
    // faults leave the first one alone.
    const bool ping = m_hellos > 1;
    if (m_options.Has(Fault::HelloSilent) || (ping && m_options.Has(Fault::PingSilent)))
        return;
    reply.assign(kHelloMagic.begin(), kHelloMagic.end());
    if (m_options.Has(Fault::HelloBadMagic) || (ping && m_options.Has(Fault::PingBadMagic)))
        reply[0] = 'k';
    reply.push_back(static_cast<std::uint8_t>(m_options.helloMajor));
    reply.push_back(static_cast<std::uint8_t>(m_options.helloMinor));
    reply.push_back(static_cast<std::uint8_t>(m_options.stickKind));
    reply.push_back(0);
    // Besides cutting the reply, this makes Step ignore the rest of the connection's input.
    if (m_options.Has(Fault::HelloShort)) {
        reply.resize(kShortHelloBytes);
        m_silent = true;
    }
}

} // namespace sim
