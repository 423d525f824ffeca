// SPDX-License-Identifier: MIT
// Reading a recording back with libavformat and decoding it, for tests: its streams, its stated length, its
// first and last pictures and all its sound; and how far a decoded picture is from the camera picture it
// was made from.
#pragma once

#include "vision/CameraFrame.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// The camera picture doubled, as it is recorded.
inline constexpr int kRecordedWidth = kPictureWidth * 2;
inline constexpr int kRecordedHeight = kPictureHeight * 2;

struct Recording {
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    AVCodecID soundCodec = AV_CODEC_ID_NONE;
    int sampleRate = 0, channels = 0;
    int streams = 0;
    double seconds = -1; // the length the file states; -1 when it states none
    int pictures = 0;
    std::vector<std::uint8_t> first, last; // decoded pictures, BGR top row first
    std::vector<std::int16_t> sound;       // interleaved pairs
    // Each packet's decoding time stamp, in the file's order, as libavformat reads them back.
    std::vector<std::int64_t> videoStamps, soundStamps;
};

// Nothing when the file cannot be opened or a packet cannot be decoded.
std::optional<Recording> ReadRecording(const std::filesystem::path& path);

// Mean difference per byte between a decoded picture and the camera picture it was made from, with the
// camera picture read as pushed or as it would be if flipped or with red and blue swapped.
enum class Reading { AsPushed, Flipped, Swapped };
double MeanDifference(const std::vector<std::uint8_t>& decoded, const PhotoBuffer& pushed, Reading reading);

double Rms(std::span<const std::int16_t> samples);

// Where the pairs of needle last start in haystack, in pairs; nothing when they are not there.
std::optional<std::size_t> FindLastPairs(const std::vector<std::int16_t>& haystack,
                                         const std::vector<std::int16_t>& needle);
