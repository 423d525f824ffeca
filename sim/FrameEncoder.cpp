// SPDX-License-Identifier: MIT
// The frame encoder. The decoder computes blue = y + 1.779 u, green = y - 0.3455 u - 0.7169 v,
// red = y + 1.4075 v with u, v = sample - 128; solving those for y, u and v gives the constants below.
#include "sim/FrameEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sim {
namespace {

constexpr double kBlueU = 1.779;
constexpr double kGreenU = 0.3455;
constexpr double kGreenV = 0.7169;
constexpr double kRedV = 1.4075;
// green = y - kGreenU (blue - y) / kBlueU - kGreenV (red - y) / kRedV, solved for y:
constexpr double kBlueShare = kGreenU / kBlueU;
constexpr double kRedShare = kGreenV / kRedV;
constexpr double kLumaScale = 1 / (1 + kBlueShare + kRedShare);
constexpr double kYFromR = kRedShare * kLumaScale;
constexpr double kYFromG = kLumaScale;
constexpr double kYFromB = kBlueShare * kLumaScale;

// A decoded sample is the 5-bit value times 8; rounding to the nearest of those keeps the error within 4.
std::uint8_t Quantise(double sample) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(sample / 8), 0L, 31L));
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
    double y0 = kYFromR * rgb0[0] + kYFromG * rgb0[1] + kYFromB * rgb0[2];
    double y1 = kYFromR * rgb1[0] + kYFromG * rgb1[1] + kYFromB * rgb1[2];
    // The pair shares one U and V: the mean of both pixels' values.
    double u = ((rgb0[2] - y0) + (rgb1[2] - y1)) / (2 * kBlueU);
    double v = ((rgb0[0] - y0) + (rgb1[0] - y1)) / (2 * kRedV);
    return {Quantise(y0), Quantise(y1), Quantise(u + 128), Quantise(v + 128)};
}

void EncodeCameraFrame(const Picture& picture, std::uint32_t frameCount,
                       const std::array<std::uint8_t, 6>& levels, CameraFrame& out) {
    std::array<std::uint8_t, kImageWidth * kImageHeight> ys;
    std::array<std::uint8_t, kChromaWidth * kImageHeight> us, vs;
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
