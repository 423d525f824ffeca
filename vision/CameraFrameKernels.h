// SPDX-License-Identifier: MIT
// The row kernels behind DecodeCameraFrame, one per instruction set, and the choice between them.
// Internal to vision/, its tests and its benchmark: every kernel writes the same bytes.
#pragma once

#include "vision/CameraFrame.h"

#include <cstdint>
#include <span>

// Scalar: a table of ready pixels, no vector unit needed. Portable: a vector decode in the compiler's generic
// vectors, which it maps onto the target's (NEON, SSE4.1, ...). Avx2, Avx512: one vector decode in those
// instruction sets, built on their saturating pack and multiply-add.
enum class DecodeKernel { Scalar, Portable, Avx2, Avx512 };

// Whether this build has the kernel and this processor runs it.
bool IsDecodeKernelAvailable(DecodeKernel kernel);

// The one DecodeCameraFrame uses.
DecodeKernel FastestDecodeKernel();
// DecodeCameraFrame through the given kernel; an unavailable one falls back to the scalar kernel.
void DecodeCameraFrameWith(DecodeKernel kernel, std::span<std::uint8_t, kPictureBytes> destination,
                           std::span<const std::uint8_t, kCameraFrameSize> frame);

// One source row of the frame: 176 Y samples in 110 packed bytes, 88 U and 88 V in 55 each. The rows of a
// plane follow one another, so a run of rows is one run of packed bytes.
inline constexpr int kPackedYRowBytes = kYPlaneBytes / kPictureHeight;
inline constexpr int kPackedChromaRowBytes = kChromaPlaneBytes / kPictureHeight;

// The vector kernels work in blocks of 16 pixels: two Y groups of five bytes, one U and one V group whose
// eight samples serve a pixel pair each, and 48 picture bytes.
inline constexpr int kBlockPixels = 16;
inline constexpr int kBlockYBytes = 10;
inline constexpr int kBlockChromaBytes = 5;
inline constexpr int kRowBlocks = kPictureWidth / kBlockPixels;
inline constexpr int kBlockBytes = kBlockPixels * 3;

// Writes a group of consecutive source rows, row k of the group to pictureRows[k] (528 bytes each), from
// the group's first packed Y, U and V bytes.
using DecodeRowsFunction = void (*)(std::uint8_t* const* pictureRows, const std::uint8_t* y,
                                    const std::uint8_t* u, const std::uint8_t* v);

// A kernel decodes `rows` source rows a call. It loads whole vectors, so it may read this far from the
// group's first packed Y or U and V byte; the frame loop hands it a padded copy of a group that ends
// closer than that to the end of the frame.
struct RowKernel {
    DecodeRowsFunction decode;
    int rows;
    int yReach;
    int chromaReach;
};
inline constexpr int kMostRowsPerCall = 4;
inline constexpr int kMostYReach = 512;
inline constexpr int kMostChromaReach = 256;

extern const RowKernel kScalarRowKernel;
extern const RowKernel kPortableRowKernel;
extern const RowKernel kAvx2RowKernel;
extern const RowKernel kAvx512RowKernel;

constexpr bool FitsTheFrameLoop(const RowKernel& kernel) {
    return kernel.rows >= 1 && kernel.rows <= kMostRowsPerCall && kPictureHeight % kernel.rows == 0 &&
           kernel.yReach >= kernel.rows * kPackedYRowBytes && kernel.yReach <= kMostYReach &&
           kernel.chromaReach >= kernel.rows * kPackedChromaRowBytes &&
           kernel.chromaReach <= kMostChromaReach;
}
