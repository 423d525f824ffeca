// SPDX-License-Identifier: MIT
// Wire constants of the two robot channels as the stand-in robot serves them. The simulator keeps its own
// copy so that it never depends on the client's link code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sim {

inline constexpr std::uint16_t kTelemetryPort = 21001;
inline constexpr std::uint16_t kCommandPort = 21002;

// Telemetry request codes.
inline constexpr std::uint8_t kHelloRequest = 0x20;
inline constexpr std::uint8_t kCameraRequest = '$';
inline constexpr std::uint8_t kColorMapRequest = '#';
inline constexpr std::uint8_t kAudioRequest = '!';
inline constexpr std::uint8_t kAudioStartRequest = 'A';
inline constexpr std::uint8_t kTelemetryBlockRequest = '6';

inline constexpr std::size_t kHelloReplySize = 12;
inline constexpr std::array<std::uint8_t, 8> kHelloMagic = {'K', 'o', 'v', 'a', 'l', 'i', 'n', 0};
inline constexpr std::size_t kFrameLengthSize = 4;

// Camera frame: magic, 16-byte header, then Y (176x144) and U, V (88x144) planes at 5 bits a sample.
inline constexpr int kImageWidth = 176;
inline constexpr int kImageHeight = 144;
inline constexpr int kChromaWidth = kImageWidth / 2;
inline constexpr std::uint32_t kCameraFrameMagic = 0x05010010;
inline constexpr std::size_t kCameraFrameSize = 31700;
inline constexpr std::size_t kFrameCounterOffset = 4;
inline constexpr std::size_t kLevels345Offset = 8;
inline constexpr std::size_t kLevels012Offset = 12;
inline constexpr std::size_t kYPlaneOffset = 20;
inline constexpr std::size_t kYPlaneSize = 15840;
inline constexpr std::size_t kUPlaneOffset = kYPlaneOffset + kYPlaneSize;
inline constexpr std::size_t kChromaPlaneSize = 7920;
inline constexpr std::size_t kVPlaneOffset = kUPlaneOffset + kChromaPlaneSize;
static_assert(kVPlaneOffset + kChromaPlaneSize == kCameraFrameSize);

// Colour-detection map: 88x72 bytes, row 0 at the top, bit c for channel c.
inline constexpr int kMapWidth = 88;
inline constexpr int kMapHeight = 72;
inline constexpr std::size_t kColorMapSize = kMapWidth * kMapHeight;
// The frame header's six levels follow these channels, in this order.
inline constexpr std::array<int, 6> kLevelChannels = {0, 1, 2, 4, 5, 6};

// Audio: frames of an 8-byte counter header and 512 stereo pairs of 16-bit PCM at 16000 Hz.
inline constexpr int kAudioSampleRate = 16000;
inline constexpr int kAudioPairsPerFrame = 512;
inline constexpr std::size_t kAudioHeaderSize = 8;
inline constexpr std::size_t kAudioFrameSize = kAudioHeaderSize + kAudioPairsPerFrame * 4;
inline constexpr int kMaxAudioFramesPerReply = 10;
static_assert(kAudioFrameSize == 2056);

// Command channel variable query: the literal characters "%d" stand in the text.
inline constexpr char kQueryPrefix[] = "PRINT:%d:";

} // namespace sim
