// SPDX-License-Identifier: MIT
// The pixel table built from the conversion formula, the scalar row kernel, and the frame loop that runs
// the fastest kernel this processor has. The vector kernels live in CameraFrameKernel*.cpp.
#include "vision/CameraFrame.h"

#include "vision/CameraFrameKernels.h"
#include "vision/CameraFrameReference.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Whole groups are read with one 64-bit load and taken apart as a little-endian number.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int kGroupBytes = 5;
constexpr int kGroupSamples = 8;
constexpr int kSampleBits = 5;
constexpr int kSampleCodes = 1 << kSampleBits;
constexpr int kSampleMask = kSampleCodes - 1;
constexpr int kSampleScale = 8; // an unpacked sample is its code times 8

// Every unpacked sample is one of 32 values, so the formula's whole range is 32 x 32 x 32 pixels: a pixel
// pair's (u, v) selects a run of 32 ready pixels and each y picks one. Entries hold blue | green << 8 |
// red << 16, built once from the formula itself.
using PixelTable = std::array<std::uint32_t, kSampleCodes * kSampleCodes * kSampleCodes>;

constexpr std::size_t PixelIndex(unsigned yCode, unsigned uCode, unsigned vCode) {
    return (uCode * kSampleCodes + vCode) * kSampleCodes + yCode;
}

const PixelTable& Pixels() {
    static const PixelTable table = [] {
        PixelTable built{};
        for (unsigned u = 0; u < kSampleCodes; ++u)
            for (unsigned v = 0; v < kSampleCodes; ++v)
                for (unsigned y = 0; y < kSampleCodes; ++y) {
                    const BgrPixel pixel =
                        FormulaPixel(static_cast<int>(y * kSampleScale), static_cast<int>(u * kSampleScale),
                                     static_cast<int>(v * kSampleScale));
                    built[PixelIndex(y, u, v)] = pixel.blue | pixel.green << 8 | pixel.red << 16;
                }
        return built;
    }();
    return table;
}

void StorePixel(std::uint8_t* at, std::uint32_t pixel) {
    at[0] = static_cast<std::uint8_t>(pixel);
    at[1] = static_cast<std::uint8_t>(pixel >> 8);
    at[2] = static_cast<std::uint8_t>(pixel >> 16);
}

// Eight bytes from group, of which the low 40 bits are the group; bytes past available read as 0.
std::uint64_t LoadGroup(const std::uint8_t* group, std::size_t available) {
    std::uint64_t bits = 0;
    if (available >= sizeof bits)
        std::memcpy(&bits, group, sizeof bits);
    else
        std::memcpy(&bits, group, available);
    return bits;
}

unsigned SampleCode(std::uint64_t groupBits, int sample) {
    return static_cast<unsigned>(groupBits >> (kSampleBits * sample)) & kSampleMask;
}

// The packed bytes of a group of rows, where the kernel can read its reach from them: in the frame, or a copy
// with a zero tail when the group ends too close to the frame's end.
const std::uint8_t* ReachableRows(std::span<const std::uint8_t, kCameraFrameSize> frame, int offset,
                                  int bytes, int reach, std::span<std::uint8_t> spare) {
    if (offset + reach <= kCameraFrameSize)
        return frame.data() + offset;
    std::fill(spare.begin(), spare.end(), 0);
    std::copy_n(frame.data() + offset, bytes, spare.begin());
    return spare.data();
}

void DecodeFrame(const RowKernel& kernel, std::span<std::uint8_t, kPictureBytes> destination,
                 std::span<const std::uint8_t, kCameraFrameSize> frame) {
    std::array<std::uint8_t, kMostYReach> spareY;
    std::array<std::uint8_t, kMostChromaReach> spareU;
    std::array<std::uint8_t, kMostChromaReach> spareV;
    std::array<std::uint8_t*, kMostRowsPerCall> pictureRows{};
    for (int row = 0; row < kPictureHeight; row += kernel.rows) {
        for (int k = 0; k < kernel.rows; ++k)
            pictureRows[static_cast<std::size_t>(k)] =
                destination.data() + (kPictureHeight - 1 - row - k) * kPictureRowBytes;
        const std::uint8_t* y = ReachableRows(frame, kYPlaneOffset + row * kPackedYRowBytes,
                                              kernel.rows * kPackedYRowBytes, kernel.yReach, spareY);
        const std::uint8_t* u =
            ReachableRows(frame, kUPlaneOffset + row * kPackedChromaRowBytes,
                          kernel.rows * kPackedChromaRowBytes, kernel.chromaReach, spareU);
        const std::uint8_t* v =
            ReachableRows(frame, kVPlaneOffset + row * kPackedChromaRowBytes,
                          kernel.rows * kPackedChromaRowBytes, kernel.chromaReach, spareV);
        kernel.decode(pictureRows.data(), y, u, v);
    }
    std::fill_n(destination.begin(), kBlackPixels * 3, 0);
}

const RowKernel& KernelFor(DecodeKernel kernel) {
    if (!IsDecodeKernelAvailable(kernel))
        return kScalarRowKernel;
    switch (kernel) {
    case DecodeKernel::Portable:
        return kPortableRowKernel;
#if defined(VELKARO_VISION_X86_KERNELS)
    case DecodeKernel::Avx2:
        return kAvx2RowKernel;
    case DecodeKernel::Avx512:
        return kAvx512RowKernel;
#endif
    default:
        return kScalarRowKernel;
    }
}

// One row from a table of 32 x 32 x 32 ready pixels: a pixel pair's U and V pick 32 of them, each Y one.
void DecodeRowScalar(std::uint8_t* const* pictureRows, const std::uint8_t* y, const std::uint8_t* u,
                     const std::uint8_t* v) {
    constexpr int kBlocks = kPictureWidth / (2 * kGroupSamples);
    const PixelTable& table = Pixels();
    std::uint8_t* pixels = pictureRows[0];
    std::uint8_t* const rowEnd = pixels + kPictureRowBytes;
    for (int block = 0; block < kBlocks; ++block) {
        // 16 pixels: two Y groups and one U and one V group, whose eight samples each serve a pixel pair.
        const std::uint64_t yBits[2] = {
            LoadGroup(y + 2 * kGroupBytes * block, sizeof(std::uint64_t)),
            LoadGroup(y + 2 * kGroupBytes * block + kGroupBytes, sizeof(std::uint64_t))};
        const std::uint64_t uBits = LoadGroup(u + kGroupBytes * block, sizeof(std::uint64_t));
        const std::uint64_t vBits = LoadGroup(v + kGroupBytes * block, sizeof(std::uint64_t));
        for (int pair = 0; pair < kGroupSamples; ++pair) {
            const std::uint32_t* shades =
                &table[PixelIndex(0, SampleCode(uBits, pair), SampleCode(vBits, pair))];
            const std::uint64_t ys = yBits[pair / 4];
            const int left = 2 * (pair % 4);
            const std::uint64_t both =
                shades[SampleCode(ys, left)] | std::uint64_t{shades[SampleCode(ys, left + 1)]} << 24;
            // One 8-byte store per pair; its two spare bytes land where the next pair writes, but not at the
            // end.
            if (pixels + sizeof both <= rowEnd)
                std::memcpy(pixels, &both, sizeof both);
            else
                std::memcpy(pixels, &both, 6);
            pixels += 6;
        }
    }
}

} // namespace

// Its whole-group loads reach 8 bytes from the last group's start.
constexpr RowKernel kScalarRowKernel = {DecodeRowScalar, 1, kPackedYRowBytes - kGroupBytes + 8,
                                        kPackedChromaRowBytes - kGroupBytes + 8};
static_assert(FitsTheFrameLoop(kScalarRowKernel));

bool IsDecodeKernelAvailable(DecodeKernel kernel) {
    switch (kernel) {
    case DecodeKernel::Scalar:
        return true;
    case DecodeKernel::Portable:
#if defined(VELKARO_VISION_X86_KERNELS)
        // Built for SSE4.1 there (vision/CMakeLists.txt), the first level with byte shuffles and blends.
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1");
#else
        return true;
#endif
#if defined(VELKARO_VISION_X86_KERNELS)
    case DecodeKernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case DecodeKernel::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
    default:
        return false;
    }
}

DecodeKernel FastestDecodeKernel() {
    static const DecodeKernel fastest = [] {
        for (const DecodeKernel kernel : {DecodeKernel::Avx512, DecodeKernel::Avx2, DecodeKernel::Portable})
            if (IsDecodeKernelAvailable(kernel))
                return kernel;
        return DecodeKernel::Scalar;
    }();
    return fastest;
}

void DecodeCameraFrameWith(DecodeKernel kernel, std::span<std::uint8_t, kPictureBytes> destination,
                           std::span<const std::uint8_t, kCameraFrameSize> frame) {
    DecodeFrame(KernelFor(kernel), destination, frame);
}

void DecodeCameraFrame(std::span<std::uint8_t, kPictureBytes> destination,
                       std::span<const std::uint8_t, kCameraFrameSize> frame) {
    static const RowKernel& kernel = KernelFor(FastestDecodeKernel());
    DecodeFrame(kernel, destination, frame);
}

void UnpackPlane(std::span<std::uint8_t, kPlaneSamples> destination, std::span<const std::uint8_t> source,
                 bool chroma) {
    const std::size_t packedBytes = chroma ? kChromaPlaneBytes : kYPlaneBytes;
    const std::size_t groups = (packedBytes + kGroupBytes - 1) / kGroupBytes;
    const std::size_t present = std::min(source.size(), packedBytes);
    std::uint8_t* out = destination.data();
    for (std::size_t group = 0; group < groups; ++group) {
        const std::size_t offset = group * kGroupBytes;
        const std::uint64_t bits = offset < present ? LoadGroup(source.data() + offset, present - offset) : 0;
        for (int sample = 0; sample < kGroupSamples; ++sample) {
            const auto value = static_cast<std::uint8_t>(SampleCode(bits, sample) * kSampleScale);
            *out++ = value;
            if (chroma)
                *out++ = value;
        }
    }
}

void ConvertYuvToPixels(std::span<std::uint8_t, kPictureBytes> destination,
                        std::span<const std::uint8_t, kPlaneSamples> yPlane,
                        std::span<const std::uint8_t, kPlaneSamples> vPlane,
                        std::span<const std::uint8_t, kPlaneSamples> uPlane) {
    const PixelTable& table = Pixels();
    for (int row = 0; row < kPictureHeight; ++row) {
        std::uint8_t* out = destination.data() + (kPictureHeight - 1 - row) * kPictureRowBytes;
        for (int column = 0; column < kPictureWidth; ++column, out += 3) {
            const auto at = static_cast<std::size_t>(row * kPictureWidth + column);
            const unsigned y = yPlane[at], u = uPlane[at], v = vPlane[at];
            // Unpacked planes only hold multiples of 8, which the table covers; other bytes take the formula.
            if ((y | u | v) % kSampleScale == 0) {
                StorePixel(out, table[PixelIndex(y / kSampleScale, u / kSampleScale, v / kSampleScale)]);
            } else {
                const BgrPixel pixel =
                    FormulaPixel(static_cast<int>(y), static_cast<int>(u), static_cast<int>(v));
                out[0] = pixel.blue;
                out[1] = pixel.green;
                out[2] = pixel.red;
            }
        }
    }
}
