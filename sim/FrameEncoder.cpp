// SPDX-License-Identifier: MIT
// The frame encoder: the decoder's colour formula solved for y, u and v gives the constants below.
#include "sim/FrameEncoder.h"

#include "vision/ColourFormula.h"

#include <algorithm>
#include <cstddef>

namespace sim {
namespace {

constexpr double kBlueU = FormulaFactor(kBlueFromU);
constexpr double kGreenU = FormulaFactor(kGreenFromU);
constexpr double kGreenV = FormulaFactor(kGreenFromV);
constexpr double kRedV = FormulaFactor(kRedFromV);
// green = y - kGreenU (blue - y) / kBlueU - kGreenV (red - y) / kRedV, solved for y:
constexpr double kBlueShare = kGreenU / kBlueU;
constexpr double kRedShare = kGreenV / kRedV;
constexpr double kLumaScale = 1 / (1 + kBlueShare + kRedShare);
constexpr double kYFromR = kRedShare * kLumaScale;
constexpr double kYFromG = kLumaScale;
constexpr double kYFromB = kBlueShare * kLumaScale;

// Fixed point with 10 fraction bits; a 5-bit sample is a value over 8, hence 13 bits to shift away.
constexpr int kFraction = 10;
constexpr int kSampleShift = kFraction + 3;
constexpr std::int32_t kHalfSample = 1 << (kSampleShift - 1);
constexpr std::int32_t kChromaOffset = 128 << kFraction;
constexpr std::int32_t kUScale = static_cast<std::int32_t>((1 << kFraction) / (2 * kBlueU) + 0.5);
constexpr std::int32_t kVScale = static_cast<std::int32_t>((1 << kFraction) / (2 * kRedV) + 0.5);

// Each colour byte's share of y, in fixed point, looked up instead of multiplied.
struct LumaTables {
    std::array<std::int32_t, 256> r, g, b;
};

constexpr LumaTables MakeLumaTables() {
    LumaTables t{};
    for (int i = 0; i < 256; ++i) {
        t.r[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(kYFromR * i * (1 << kFraction) + 0.5);
        t.g[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(kYFromG * i * (1 << kFraction) + 0.5);
        t.b[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(kYFromB * i * (1 << kFraction) + 0.5);
    }
    return t;
}
constexpr LumaTables kLuma = MakeLumaTables();

// A decoded sample is the 5-bit value times 8; rounding to the nearest of those keeps the error within 4.
std::uint8_t Quantise(std::int32_t fixed) {
    std::int32_t q = (fixed + kHalfSample) >> kSampleShift;
    return static_cast<std::uint8_t>(q < 0 ? 0 : q > 31 ? 31 : q);
}

void PackPlane(std::span<const std::uint8_t> samples, std::uint8_t* out) {
    for (std::size_t i = 0; i + 8 <= samples.size(); i += 8, out += 5)
        PackGroup(std::span<const std::uint8_t, 8>(samples.data() + i, 8),
                  std::span<std::uint8_t, 5>(out, 5));
}

} // namespace

void PackGroup(std::span<const std::uint8_t, 8> samples, std::span<std::uint8_t, 5> out) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < 8; ++k)
        bits |= static_cast<std::uint64_t>(samples[k] & 0x1F) << (5 * k);
    for (std::size_t i = 0; i < 5; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

PairSamples EncodePair(const std::uint8_t* rgb0, const std::uint8_t* rgb1) {
    std::int32_t y0 = kLuma.r[rgb0[0]] + kLuma.g[rgb0[1]] + kLuma.b[rgb0[2]];
    std::int32_t y1 = kLuma.r[rgb1[0]] + kLuma.g[rgb1[1]] + kLuma.b[rgb1[2]];
    // The pair shares one U and V: the mean of both pixels' differences.
    std::int32_t blue = ((rgb0[2] + rgb1[2]) << kFraction) - y0 - y1;
    std::int32_t red = ((rgb0[0] + rgb1[0]) << kFraction) - y0 - y1;
    return {Quantise(y0), Quantise(y1), Quantise(((blue * kUScale) >> kFraction) + kChromaOffset),
            Quantise(((red * kVScale) >> kFraction) + kChromaOffset)};
}

void EncodeCameraFrame(const Picture& picture, std::uint32_t frameCount,
                       const std::array<std::uint8_t, 6>& levels, CameraFrame& out) {
    std::array<std::uint8_t, kPictureWidth * kPictureHeight> ys;
    std::array<std::uint8_t, kChromaWidth * kPictureHeight> us, vs;
    for (std::size_t pair = 0; pair < us.size(); ++pair) {
        PairSamples s = EncodePair(&picture[pair * 6], &picture[pair * 6 + 3]);
        ys[pair * 2] = s.y0;
        ys[pair * 2 + 1] = s.y1;
        us[pair] = s.u;
        vs[pair] = s.v;
    }
    std::fill(out.begin(), out.begin() + kYPlaneOffset, std::uint8_t{0});
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(kCameraFrameMagic >> (8 * i));
        out[kFrameCounterOffset + i] = static_cast<std::uint8_t>(frameCount >> (8 * i));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        out[kLevels012Offset + i] = levels[i];
        out[kLevels345Offset + i] = levels[3 + i];
    }
    PackPlane(ys, &out[kYPlaneOffset]);
    PackPlane(us, &out[kUPlaneOffset]);
    PackPlane(vs, &out[kVPlaneOffset]);
}

} // namespace sim
