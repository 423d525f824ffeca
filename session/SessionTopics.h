// SPDX-License-Identifier: MIT
// The channels of a session file, their encodings and the raw-reply message layout; shared by the recorder,
// the replay and the documentation's examples. No project header, so that the stand-in robot can share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace session {

// A robot reply as it came off the socket. Message bytes: the end (0 whole, 1 the robot hung up, 2 the read
// deadline passed), the request's length n (1 byte), the request's n bytes, then every reply byte read.
inline constexpr const char* kRawEncoding = "velkaro.reply";
inline constexpr std::uint8_t kRawWhole = 0, kRawHungUp = 1, kRawTimedOut = 2;
inline constexpr int kRawEndOffset = 0;
inline constexpr int kRawRequestLengthOffset = 1;
inline constexpr int kRawRequestOffset = 2;
inline constexpr std::size_t kMostRawRequestBytes = 255;

// The bytes of a raw message for a request of requestBytes and reply bytes after it.
inline std::size_t RawBytes(std::size_t requestBytes, std::size_t replyBytes) {
    return kRawRequestOffset + requestBytes + replyBytes;
}
// Writes the head of a raw message into out (requestBytes at most kMostRawRequestBytes); returns where the
// request's bytes go, followed by the reply's.
inline std::uint8_t* PutRawHead(std::uint8_t* out, std::uint8_t end, std::size_t requestBytes) {
    out[kRawEndOffset] = end;
    out[kRawRequestLengthOffset] = static_cast<std::uint8_t>(requestBytes);
    return out + kRawRequestOffset;
}

struct RawReply {
    std::uint8_t end;
    std::span<const std::uint8_t> request, reply;
};
// None when the message is shorter than its head and request say.
inline std::optional<RawReply> SplitRaw(std::span<const std::uint8_t> message) {
    if (message.size() < kRawRequestOffset ||
        message.size() - kRawRequestOffset < message[kRawRequestLengthOffset])
        return std::nullopt;
    const std::size_t requestBytes = message[kRawRequestLengthOffset];
    return RawReply{message[kRawEndOffset], message.subspan(kRawRequestOffset, requestBytes),
                    message.subspan(kRawRequestOffset + requestBytes)};
}

inline constexpr const char* kHelloTopic = "/robot/hello";
inline constexpr const char* kCameraTopic = "/robot/camera";
inline constexpr const char* kColorMapTopic = "/robot/color_map";
inline constexpr const char* kAudioTopic = "/robot/audio";
inline constexpr const char* kTelemetryBlockTopic = "/robot/telemetry_block";
inline constexpr const char* kOtherReplyTopic = "/robot/reply";
// Variable queries: the request is the query text with its zero, the reply the echo and the value.
inline constexpr const char* kAnswerTopic = "/robot/answer";

inline constexpr const char* kCommandTopic = "/velkaro/command";
inline constexpr const char* kImageTopic = "/camera/image";
inline constexpr const char* kTelemetryTopic = "/robot/telemetry";

inline constexpr const char* kJsonEncoding = "json";
inline constexpr const char* kJsonSchemaEncoding = "jsonschema";
inline constexpr const char* kImageSchemaName = "foxglove.CompressedImage";
inline constexpr const char* kCommandSchemaName = "velkaro.Command";
inline constexpr const char* kTelemetrySchemaName = "velkaro.Telemetry";

// A team's session: each robot's topics under "/robot1", "/robot2"... (robot counts from 0 here); with one
// robot the topics stand as above.
inline constexpr int kMostSessionRobots = 4;
inline constexpr const char* kTeamRobotPrefix = "/robot";
inline std::string RobotPrefix(int robot, int robots) {
    return robots < 2 ? std::string() : kTeamRobotPrefix + std::to_string(robot + 1);
}

inline constexpr const char* kProfile = "";
inline constexpr const char* kSessionMetadata = "session";
inline constexpr const char* kRobotMetadata = "robot";

} // namespace session
