// SPDX-License-Identifier: MIT
// The row kernels behind DecodeCameraFrame, one per instruction set, and the choice between them.
// Internal to vision/, its tests and its benchmark: every kernel writes the same bytes.
#pragma once

#include "vision/CameraFrame.h"

#include <cstdint>
#include <span>

enum class DecodeKernel { Portable, Avx2, Avx512 };

// Whether this build has the kernel and this processor runs it.
bool IsDecodeKernelAvailable(DecodeKernel kernel);
// The one DecodeCameraFrame uses.
DecodeKernel FastestDecodeKernel();
// DecodeCameraFrame through the given kernel; an unavailable one falls back to the portable kernel.
void DecodeCameraFrameWith(DecodeKernel kernel, std::span<std::uint8_t, kPictureBytes> destination,
                           std::span<const std::uint8_t, kCameraFrameSize> frame);

// One source row of the frame: 176 Y samples in 110 packed bytes, 88 U and 88 V in 55 each.
inline constexpr int kPackedYRowBytes = kYPlaneBytes / kPictureHeight;
inline constexpr int kPackedChromaRowBytes = kChromaPlaneBytes / kPictureHeight;
// Kernels load whole vectors, so they may read this far from a row's first packed byte; the frame loop
// hands them a padded copy of any row that ends closer than that to the end of the frame.
inline constexpr int kYRowReach = 144;
inline constexpr int kChromaRowReach = 72;

// Writes the 528 bytes of one picture row from one source row.
using DecodeRowFunction = void (*)(std::uint8_t* pixels, const std::uint8_t* y, const std::uint8_t* u,
                                   const std::uint8_t* v);
void DecodeRowPortable(std::uint8_t* pixels, const std::uint8_t* y, const std::uint8_t* u,
                       const std::uint8_t* v);
void DecodeRowAvx2(std::uint8_t* pixels, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v);
void DecodeRowAvx512(std::uint8_t* pixels, const std::uint8_t* y, const std::uint8_t* u,
                     const std::uint8_t* v);
