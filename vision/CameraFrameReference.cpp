// SPDX-License-Identifier: MIT
#include "vision/CameraFrameReference.h"

#include "vision/ColourFormula.h"

#include <algorithm>
#include <array>

namespace {

// Decodes a camera frame in plain steps: each packed plane is widened to one byte per pixel, the
// colour formula runs on every pixel in double precision, and the results are stored bottom-up as
// blue, green, red. FormulaPixel and the frame loop share one inlined formula, so a single pixel
// and a whole frame cannot disagree. The conversion to int drops the fraction before the clamp, so
// 200.9 gives 200 and -0.5 gives 0.
std::uint8_t TruncateAndClamp(double value) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
}

// Five packed bytes hold eight 5-bit samples, the first in the low bits; each becomes its code times 8, and a
// chroma sample serves two pixels.
void UnpackPlain(std::uint8_t* destination, const std::uint8_t* packed, int bytes, bool chroma) {
    for (int group = 0; group < bytes / 5; ++group) {
        std::uint64_t bits = 0;
        // Joined low byte first, the 40 bits let one shift reach a sample that straddles two
        // bytes: sample 1 is bits 5 to 9, three from byte 0 and two from byte 1.
        for (int b = 0; b < 5; ++b)
            bits |= std::uint64_t{packed[5 * group + b]} << (8 * b);
        for (int k = 0; k < 8; ++k) {
            const auto sample = static_cast<std::uint8_t>((bits >> (5 * k) & 31) * 8);
            *destination++ = sample;
            if (chroma)
                *destination++ = sample;
        }
    }
}

// Inlined into the frame loop, where the compiler then vectorises it.
[[gnu::always_inline]] inline BgrPixel Formula(int y, int u, int v) {
    const double luma = y;
    const double cb = u - 128;
    const double cr = v - 128;
    return {TruncateAndClamp(luma + FormulaFactor(kBlueFromU) * cb),
            TruncateAndClamp(luma - FormulaFactor(kGreenFromU) * cb - FormulaFactor(kGreenFromV) * cr),
            TruncateAndClamp(luma + FormulaFactor(kRedFromV) * cr)};
}

} // namespace

BgrPixel FormulaPixel(int y, int u, int v) {
    return Formula(y, u, v);
}

void ReferenceDecodeCameraFrame(std::span<std::uint8_t, kPictureBytes> picture,
                                std::span<const std::uint8_t, kCameraFrameSize> frame) {
    std::array<std::uint8_t, kPlaneSamples> y, u, v;
    UnpackPlain(y.data(), frame.data() + kYPlaneOffset, kYPlaneBytes, false);
    UnpackPlain(u.data(), frame.data() + kUPlaneOffset, kChromaPlaneBytes, true);
    UnpackPlain(v.data(), frame.data() + kVPlaneOffset, kChromaPlaneBytes, true);
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column) {
            const auto at = static_cast<std::size_t>(row * kPictureWidth + column);
            const BgrPixel pixel = Formula(y[at], u[at], v[at]);
            // Row 0 is the top of the picture, so it goes to the last row in memory.
            std::uint8_t* out = picture.data() + (kPictureHeight - 1 - row) * kPictureRowBytes + 3 * column;
            out[0] = pixel.blue;
            out[1] = pixel.green;
            out[2] = pixel.red;
        }
    // This has to follow the loop, which writes every pixel and would paint over the black ones.
    std::fill_n(picture.begin(), 3 * kBlackPixels, 0);
}
