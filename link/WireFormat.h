// SPDX-License-Identifier: MIT
// The robot's wire format as numbers: ports, the hello reply, request codes, and the layout of the camera
// frame, the colour-detection map and the audio frame. Constants only, so that the stand-in robot can share
// them without the client's code.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

inline constexpr std::uint16_t kTelemetryPort = 21001;
inline constexpr std::uint16_t kCommandPort = 21002;

// A read gives up 1.5 s after it began: inside the robot's accepted 1 to 2 s, away from both edges.
inline constexpr std::chrono::milliseconds kReadDeadline{1500};

// The oldest robot-side software that answers as this program expects, 2.51: the hello gives it as major
// and minor version, the variable KV_Version as one number.
inline constexpr std::uint8_t kRequiredMajorVersion = 2;
inline constexpr std::uint8_t kSmallestMinorVersion = 51;
inline constexpr int kSmallestRobotVersion = kRequiredMajorVersion * 100 + kSmallestMinorVersion;

// ---- Telemetry channel: the hello, then framed requests ----

inline constexpr std::uint8_t kHandshakeByte = 0x20;
inline constexpr int kHelloReplyLength = 12;
inline constexpr int kMagicLength = 8;
inline constexpr std::array<std::uint8_t, kMagicLength> kHelloMagic = {'K', 'o', 'v', 'a', 'l', 'i', 'n', 0};
// After the magic: major and minor version, then the stick kind.
inline constexpr int kMajorVersionOffset = kMagicLength;
inline constexpr int kMinorVersionOffset = kMagicLength + 1;
inline constexpr int kStickKindOffset = kMagicLength + 2;

inline constexpr std::uint8_t kCameraFrameRequest = '$';
inline constexpr std::uint8_t kColorMapRequest = '#';
inline constexpr std::uint8_t kAudioRequest = '!';
inline constexpr std::uint8_t kAudioStartRequest = 'A';
inline constexpr std::uint8_t kTelemetryBlockRequest = '6'; // followed by the array's number
// A framed reply: this many bytes of signed little-endian length, then the payload.
inline constexpr int kReplyLengthSize = 4;

// The telemetry array the Complex panel defines on the robot, and its block: six signed 16-bit
// little-endian values.
inline constexpr int kTelemetryArray = 25;
inline constexpr int kTelemetryBlockSize = 12;

// ---- Command channel: texts ending in a zero byte ----

// A variable query is this prefix, with the literal characters "%d", then the variable's name; the robot
// echoes the text, then sends the value.
inline constexpr char kQueryPrefix[] = "PRINT:%d:";

// A telemetry array is named this prefix and its number; the command with this verb, then the array's name,
// the element and a variable's name, ties the element to the variable.
inline constexpr char kTelemetryArrayPrefix[] = "_telem_array";
inline constexpr char kSetVariableAddressVerb[] = "KV_SETVARADDR";

// The robot's variables this program reads: its software's version, its model, and what the panels show.
inline constexpr char kVersionVariable[] = "KV_Version";
inline constexpr char kModelVariable[] = "AiboType";
inline constexpr char kWaitVariable[] = "Wait";
inline constexpr char kBatteryVariable[] = "Batt_Rest";
inline constexpr char kBatteryTemperatureVariable[] = "Batt_Temp";
inline constexpr char kBodyTemperatureVariable[] = "Body_Temp";
inline constexpr char kDistanceVariable[] = "Distance";
inline constexpr char kBallVariable[] = "Pink_Ball";

// ---- Camera frame: magic, header, then Y, U and V planes packed at 5 bits a sample ----

inline constexpr int kPictureWidth = 176;
inline constexpr int kPictureHeight = 144;
inline constexpr int kCameraFrameSize = 31700;
inline constexpr std::uint32_t kCameraFrameMagic = 0x05010010;
inline constexpr int kFrameHeaderOffset = 4;
inline constexpr int kFrameHeaderSize = 16;
// Frame offsets of the header's two runs of three colour levels.
inline constexpr int kLevels345Offset = 8;
inline constexpr int kLevels012Offset = 12;
// Y is 176 samples a row, U and V 88 (one per pixel pair), all 144 rows.
inline constexpr int kYPlaneOffset = kFrameHeaderOffset + kFrameHeaderSize;
inline constexpr int kYPlaneBytes = kPictureWidth * kPictureHeight * 5 / 8;
inline constexpr int kUPlaneOffset = kYPlaneOffset + kYPlaneBytes;
inline constexpr int kChromaPlaneBytes = kYPlaneBytes / 2;
inline constexpr int kVPlaneOffset = kUPlaneOffset + kChromaPlaneBytes;
static_assert(kVPlaneOffset + kChromaPlaneBytes == kCameraFrameSize);

// ---- Colour-detection map: 72 rows of 88 bytes, row 0 at the top, bit c for channel c ----

inline constexpr int kMapWidth = 88;
inline constexpr int kMapHeight = 72;
inline constexpr int kColorMapSize = kMapWidth * kMapHeight;
// The 16 map pixels at the start of the last row carry no detection on the robot.
inline constexpr int kClearedMapOffset = (kMapHeight - 1) * kMapWidth;
inline constexpr int kClearedMapCount = 16;

// ---- Audio: frames of 8 bytes not played, then 16-bit stereo PCM at 16000 samples a second ----

inline constexpr int kAudioFrameSize = 2056;
inline constexpr int kAudioFrameSkip = 8;
inline constexpr int kAudioPcmSize = kAudioFrameSize - kAudioFrameSkip;
inline constexpr int kMostAudioFrames = 10; // in one reply
inline constexpr int kAudioReplySize = kAudioFrameSize * kMostAudioFrames;
inline constexpr int kAudioSampleRate = 16000;
inline constexpr int kAudioChannels = 2;
inline constexpr int kAudioBitsPerSample = 16;
