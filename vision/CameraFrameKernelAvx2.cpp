// SPDX-License-Identifier: MIT
// The AVX2 row kernel: two blocks of 16 pixels a step, one per 128-bit lane, over four rows a call so that
// no step is left half empty (a row has 11 blocks). Built with -mavx2 and run only where the processor has
// it.
#include "vision/CameraFrameKernels.h"

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace {

using Vec = __m256i;

Vec Load(const void* address) {
    return _mm256_load_si256(static_cast<const Vec*>(address));
}
Vec Set16(int value) {
    return _mm256_set1_epi16(static_cast<short>(value));
}
Vec Set16Pair(int low, int high) {
    return _mm256_set1_epi32((high << 16) | (low & 0xFFFF));
}

template <const auto& Control> Vec Shuffle(Vec bytes) {
    return _mm256_shuffle_epi8(bytes, Load(Control.bytes));
}
// A high multiply by 2^(16 - k) is a shift right by k.
template <const auto& Counts> Vec ShiftRightEach16(Vec words) {
    alignas(32) static constexpr auto kMultipliers = [] {
        std::array<std::uint16_t, 16> multipliers{};
        for (std::size_t i = 0; i < multipliers.size(); ++i)
            multipliers[i] = static_cast<std::uint16_t>(1u << (16 - Counts.words[i]));
        return multipliers;
    }();
    return _mm256_mulhi_epu16(words, Load(kMultipliers.data()));
}
Vec And(Vec a, Vec b) {
    return _mm256_and_si256(a, b);
}
// a where the mask byte's top bit is set, else b.
Vec Select(Vec mask, Vec a, Vec b) {
    return _mm256_blendv_epi8(b, a, mask);
}
Vec Xor(Vec a, Vec b) {
    return _mm256_xor_si256(a, b);
}
Vec Add16(Vec a, Vec b) {
    return _mm256_add_epi16(a, b);
}
Vec MulLow16(Vec a, Vec b) {
    return _mm256_mullo_epi16(a, b);
}
Vec MultiplyAdd16(Vec a, Vec b) {
    return _mm256_madd_epi16(a, b);
}
Vec ShiftRightArithmetic16(Vec a, int bits) {
    return _mm256_srai_epi16(a, bits);
}
Vec ShiftRightArithmetic32(Vec a, int bits) {
    return _mm256_srai_epi32(a, bits);
}
Vec UnpackLow16(Vec a, Vec b) {
    return _mm256_unpacklo_epi16(a, b);
}
Vec UnpackHigh16(Vec a, Vec b) {
    return _mm256_unpackhi_epi16(a, b);
}
Vec PackSigned32(Vec a, Vec b) {
    return _mm256_packs_epi32(a, b);
}
Vec PackUnsigned16(Vec a, Vec b) {
    return _mm256_packus_epi16(a, b);
}

} // namespace

#include "vision/CameraFrameKernelSimd.inl"

namespace {

constexpr int kGroupRows = 4;
constexpr int kGroupBlocks = kGroupRows * kRowBlocks;

// Blocks `block` and `block + 1` of the group, whose rows run on from one to the next.
BlockBytes DecodeStep(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int block) {
    // Lane 1 gets qwords 1 and 2 of Y, and the same 16 U or V bytes as lane 0: the windows above.
    const Vec ys = _mm256_permute4x64_epi64(
        _mm256_loadu_si256(reinterpret_cast<const Vec*>(y + kBlockYBytes * block)), 0x94);
    const Vec us = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + kBlockChromaBytes * block)));
    const Vec vs = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + kBlockChromaBytes * block)));
    return DecodeBlocks(ys, us, vs);
}

// Both blocks' 96 bytes, the first block's then the second's.
void StoreBoth(std::uint8_t* out, const BlockBytes& bytes) {
    _mm256_storeu_si256(reinterpret_cast<Vec*>(out),
                        _mm256_permute2x128_si256(bytes.first, bytes.second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<Vec*>(out + 32), _mm256_blend_epi32(bytes.third, bytes.first, 0xF0));
    _mm256_storeu_si256(reinterpret_cast<Vec*>(out + 64),
                        _mm256_permute2x128_si256(bytes.second, bytes.third, 0x31));
}

void StoreFirst(std::uint8_t* out, const BlockBytes& bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes.first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(bytes.second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_castsi256_si128(bytes.third));
}

void StoreSecond(std::uint8_t* out, const BlockBytes& bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(bytes.first, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes.second, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_extracti128_si256(bytes.third, 1));
}

void DecodeRowsAvx2(std::uint8_t* const* pictureRows, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v) {
    static_assert(kRowBlocks % 2 == 1, "every other row ends in the middle of a step");
    int row = 0;
    int rowStart = 0; // the group's block number of the row's first block
    std::uint8_t* out = pictureRows[0];
    for (int block = 0; block < kGroupBlocks; block += 2) {
        const BlockBytes bytes = DecodeStep(y, u, v, block);
        if (block == rowStart + kRowBlocks) {
            out = pictureRows[++row];
            rowStart = block;
        }
        if (block + 1 == rowStart + kRowBlocks) {
            StoreFirst(out, bytes);
            out = pictureRows[++row];
            rowStart = block + 1;
            StoreSecond(out, bytes);
            out += kBlockBytes;
        } else {
            StoreBoth(out, bytes);
            out += 2 * kBlockBytes;
        }
    }
}

} // namespace

// The last step loads 32 Y bytes and 16 U or V bytes from its first block's.
constexpr RowKernel kAvx2RowKernel = {DecodeRowsAvx2, kGroupRows, (kGroupBlocks - 2) * kBlockYBytes + 32,
                                      (kGroupBlocks - 2) * kBlockChromaBytes + 16};
static_assert(FitsTheFrameLoop(kAvx2RowKernel));
