// SPDX-License-Identifier: MIT
#include "session/SessionChannels.h"

#include "link/LinkTap.h"
#include "link/WireFormat.h"
#include "platform/PictureFile.h"
#include "session/SessionEntries.h"
#include "session/SessionJson.h"
#include "session/SessionTopics.h"

namespace {

// The viewable picture is for looking at: the exact one is the raw frame. At 176x144 this keeps it near a
// fifth of the raw frame's bytes.
constexpr int kJpegQuality = 75;

} // namespace

// Starts a session: clears what the last one left in the readout and the robot's values, then adds
// the channels. It has to run before any of the Write methods, which use the ids set here.
void CSessionChannels::Begin(CMcapWriter& writer, bool viewable, const std::string& prefix) {
    using namespace session;
    m_viewable = viewable;
    m_readout = CTelemetryReadout();
    m_robot.clear();
    auto raw = [&](const char* topic) {
        // Raw channels have no schema, which the 0 says.
        return writer.AddChannel(0, prefix + topic, kRawEncoding);
    };
    auto json = [&](const char* schema, std::string_view definition, const char* topic) {
        // AddSchema runs first, as its id is an argument, so the schema stands in the file before
        // its channel.
        return writer.AddChannel(writer.AddSchema(schema, kJsonSchemaEncoding, definition), prefix + topic,
                                 kJsonEncoding);
    };
    m_hello = raw(kHelloTopic);
    m_camera = raw(kCameraTopic);
    m_colorMap = raw(kColorMapTopic);
    m_audio = raw(kAudioTopic);
    m_block = raw(kTelemetryBlockTopic);
    m_other = raw(kOtherReplyTopic);
    m_answer = raw(kAnswerTopic);
    m_command = json(kCommandSchemaName, kCommandSchema, kCommandTopic);
    // 0 is never a valid id; WriteReply uses m_image only when m_viewable is set.
    m_image = m_viewable ? json(kImageSchemaName, kImageSchema, kImageTopic) : 0;
    m_telemetry = json(kTelemetrySchemaName, kTelemetrySchema, kTelemetryTopic);
}

// Each key is held once: a new value replaces the old one in place, so the order of first
// appearance is kept.
void CSessionChannels::SetRobot(const char* key, std::string value) {
    for (auto& [name, known] : m_robot)
        if (name == key) {
            known = std::move(value);
            return;
        }
    m_robot.emplace_back(key, std::move(value));
}

bool CSessionChannels::WriteJson(CMcapWriter& writer, std::uint16_t channel, std::uint64_t time,
                                 std::string_view json) {
    // The text is passed as a view; WriteMessage copies it into its chunk before returning.
    return writer.WriteMessage(channel, time,
                               {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
}

// Stores the raw exchange on the channel that its request byte selects, then adds a readable form
// where there is one. False means that writing failed; a reply that can't be decoded still returns
// true.
bool CSessionChannels::WriteReply(CMcapWriter& writer, std::uint64_t time,
                                  std::span<const std::uint8_t> raw) {
    const std::optional<session::RawReply> parts = session::SplitRaw(raw);
    if (!parts)
        return true; // not as the tap wrote it
    const auto request = parts->request, reply = parts->reply;
    const bool whole = parts->end == static_cast<std::uint8_t>(ReplyEnd::Whole);
    const std::uint8_t code = request.empty() ? 0 : request[0];
    // Requests without a channel of their own go to m_other, so nothing that splits is lost.
    std::uint16_t channel = m_other;
    switch (code) {
    case kHandshakeByte:
        channel = m_hello;
        break;
    case kCameraFrameRequest:
        channel = m_camera;
        break;
    case kColorMapRequest:
        channel = m_colorMap;
        break;
    case kAudioRequest:
        channel = m_audio;
        break;
    case kTelemetryBlockRequest:
        channel = m_block;
        break;
    default:
        break;
    }
    // The raw bytes go first and in full, so they are kept whatever the decoding below makes of
    // them.
    if (!writer.WriteMessage(channel, time, raw))
        return false;
    // A reply that was broken off is kept raw but not decoded.
    if (!whole)
        return true;

    // Skips the length field; a reply no longer than that field gives an empty body instead of a
    // subspan past its end.
    const auto body = reply.size() > kReplyLengthSize ? reply.subspan(kReplyLengthSize) : reply.subspan(0, 0);
    if (channel == m_hello && reply.size() == kHelloReplyLength) {
        // The offsets count from the start of the reply, not of the body. Bytes 1 and 34 give
        // "1.34".
        SetRobot("hello_version", std::to_string(reply[kMajorVersionOffset]) + "." +
                                      std::to_string(reply[kMinorVersionOffset]));
    } else if (channel == m_camera && m_viewable && body.size() == kCameraFrameSize) {
        // The size check above is what first<kCameraFrameSize>() relies on.
        DecodeCameraFrame(m_picture, body.first<kCameraFrameSize>());
        // If the encoding fails, only the viewable picture is left out.
        if (EncodeBitmapAsJpeg(kPictureWidth, kPictureHeight, m_picture, kJpegQuality, m_jpeg))
            return WriteJson(writer, m_image, time, session::CompressedImageJson(time, m_jpeg));
    } else if (channel == m_block && request.size() == 2 && m_readout.TakeBlock(request[1], body)) {
        // Written only when the readout accepts the block; the message carries the readout's JSON,
        // under the same time as the raw reply.
        return WriteJson(writer, m_telemetry, time, m_readout.Json());
    }
    return true;
}

// Unlike WriteReply, it stores the raw bytes before trying to split them, so an answer that
// doesn't split is still in the file.
bool CSessionChannels::WriteAnswer(CMcapWriter& writer, std::uint64_t time,
                                   std::span<const std::uint8_t> raw) {
    if (!writer.WriteMessage(m_answer, time, raw))
        return false;
    const std::optional<session::RawReply> parts = session::SplitRaw(raw);
    if (!parts || parts->end != static_cast<std::uint8_t>(ReplyEnd::Whole))
        return true;
    const std::string_view query(reinterpret_cast<const char*>(parts->request.data()), parts->request.size());
    const auto answer = parts->reply;
    // The readout takes the answer first; telemetry is written only if it reports that it used it.
    if (m_readout.TakeAnswer(query, answer) && !WriteJson(writer, m_telemetry, time, m_readout.Json()))
        return false;
    // The robot's version and model, for the file's metadata.
    for (const char* variable : {kVersionVariable, kModelVariable}) {
        // The colon has to stand directly before the name, so the name elsewhere in the query
        // doesn't count.
        if (query.find(std::string(":") + variable) == std::string_view::npos)
            continue;
        if (const std::optional<std::string_view> value = AnswerValue(answer))
            SetRobot(variable, std::string(*value));
    }
    return true;
}

// Logs a command as JSON on m_command. The readout is given the text too, but no telemetry message
// is written here.
bool CSessionChannels::WriteText(CMcapWriter& writer, std::uint64_t time,
                                 std::span<const std::uint8_t> payload) {
    // An empty payload is skipped, so ReadText gets at least one byte.
    if (payload.empty())
        return true;
    const session::TextEntry entry = session::ReadText(payload);
    m_readout.TakeText(entry.text);
    return WriteJson(writer, m_command, time, session::CommandJson(entry.text, entry.source, entry.sent));
}
