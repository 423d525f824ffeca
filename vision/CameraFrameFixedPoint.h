// SPDX-License-Identifier: MIT
// The conversion's chroma terms as exact integer arithmetic, for the vector kernels. Internal to vision/: the
// plain double formula is FormulaPixel's, and the tests check every sample code against it.
#pragma once

#include "vision/ColourFormula.h"

// For whole-number y, clamp(trunc(y + t)) = clamp(y + floor(t)), truncation and flooring differing only where
// the clamp gives 0 anyway. With u = 8 (code - 16), i.e. c = u / 8 from -16 to 15:
//   floor(blue-from-u u)                    = (911 c) >> 6                   911 / 512 for the factor
//   floor(red-from-v v)                     = (721 c) >> 6                   721 / 512 for the factor
//   floor(-green-from-u u - green-from-v v) = (-11320 cu - 23491 cv) >> 12   the sum needs 32 bits first
// with the factors of ColourFormula.h; FixedPointMatchesFormula proves each for every code.
inline constexpr int kBlueFactor = 911;
inline constexpr int kRedFactor = 721;
inline constexpr int kBlueRedShift = 6;
inline constexpr int kGreenUFactor = -11320;
inline constexpr int kGreenVFactor = -23491;
inline constexpr int kGreenShift = 12;

consteval int FloorDiv(int numerator, int denominator) {
    const int quotient = numerator / denominator;
    return quotient * denominator > numerator ? quotient - 1 : quotient;
}

// The green sum in 16 bits: with each factor split as f = 256 high + low (low from 0 to 255),
//   (f_u cu + f_v cv) >> 12 = (high_u cu + high_v cv + ((low_u cu + low_v cv) >> 8)) >> 4
// since floor((256 a + b) / 4096) = floor((a + floor(b / 256)) / 16) for whole a and b.
inline constexpr int kGreenSplitShift = 8;
inline constexpr int kGreenUHigh = FloorDiv(kGreenUFactor, 1 << kGreenSplitShift);       // -45
inline constexpr int kGreenVHigh = FloorDiv(kGreenVFactor, 1 << kGreenSplitShift);       // -92
inline constexpr int kGreenULow = kGreenUFactor - kGreenUHigh * (1 << kGreenSplitShift); // 200
inline constexpr int kGreenVLow = kGreenVFactor - kGreenVHigh * (1 << kGreenSplitShift); // 61
inline constexpr int kGreenHighShift = kGreenShift - kGreenSplitShift;

consteval bool FixedPointMatchesFormula() {
    for (int cu = -16; cu < 16; ++cu) {
        if ((kBlueFactor * cu) >> kBlueRedShift != FloorDiv(kBlueFromU * 8 * cu, kFormulaScale))
            return false;
        if ((kRedFactor * cu) >> kBlueRedShift != FloorDiv(kRedFromV * 8 * cu, kFormulaScale))
            return false;
        for (int cv = -16; cv < 16; ++cv) {
            const int green = FloorDiv(-kGreenFromU * 8 * cu - kGreenFromV * 8 * cv, kFormulaScale);
            if ((kGreenUFactor * cu + kGreenVFactor * cv) >> kGreenShift != green)
                return false;
            const int low = kGreenULow * cu + kGreenVLow * cv;
            const int high = kGreenUHigh * cu + kGreenVHigh * cv + (low >> kGreenSplitShift);
            if (high >> kGreenHighShift != green || low < -32768 || low > 32767 || high < -32768 ||
                high > 32767)
                return false;
        }
    }
    return true;
}
static_assert(FixedPointMatchesFormula());
static_assert(16 * kBlueFactor < 32768 && 16 * kRedFactor < 32768, "blue and red products fit 16 bits");
