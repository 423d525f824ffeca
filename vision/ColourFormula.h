// SPDX-License-Identifier: MIT
// The camera's colour conversion, with u and v the chroma samples less 128:
//   blue = y + 1.779 u,   green = y - 0.3455 u - 0.7169 v,   red = y + 1.4075 v
// The factors are kept as whole ten-thousandths, so that the decoder's exact integer kernels can be checked
// against them at compile time; FormulaFactor gives the same double as the decimal literal. Shared with the
// stand-in robot, whose encoder solves the same equations the other way.
#pragma once

inline constexpr int kFormulaScale = 10000;
inline constexpr int kBlueFromU = 17790;
inline constexpr int kGreenFromU = 3455; // subtracted
inline constexpr int kGreenFromV = 7169; // subtracted
inline constexpr int kRedFromV = 14075;

// Both whole numbers are exact doubles, so their quotient rounds once, to the double nearest the decimal.
constexpr double FormulaFactor(int tenThousandths) {
    return static_cast<double>(tenThousandths) / kFormulaScale;
}
