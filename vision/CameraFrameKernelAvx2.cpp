// SPDX-License-Identifier: MIT
// The AVX2 row kernel: two blocks of 16 pixels a step, one per 128-bit lane. Built with -mavx2 and run only
// where the processor has it.
#include "vision/CameraFrameKernels.h"

#include <immintrin.h>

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

Vec Shuffle(Vec bytes, Vec control) {
    return _mm256_shuffle_epi8(bytes, control);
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
Vec MulHighUnsigned16(Vec a, Vec b) {
    return _mm256_mulhi_epu16(a, b);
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

void DecodeRowAvx2(std::uint8_t* pixels, const std::uint8_t* y, const std::uint8_t* u,
                   const std::uint8_t* v) {
    static_assert((kRowBlocks - 1) * kBlockYBytes + 32 <= kYRowReach);
    static_assert((kRowBlocks - 1) * kBlockChromaBytes + 16 <= kChromaRowReach);
    for (int block = 0; block < kRowBlocks; block += 2) {
        // Lane 1 gets qwords 1 and 2 of Y, and the same 16 U or V bytes as lane 0: the windows above.
        const Vec ys = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const Vec*>(y + kBlockYBytes * block)), 0x94);
        const Vec us = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + kBlockChromaBytes * block)));
        const Vec vs = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + kBlockChromaBytes * block)));
        const BlockBytes bytes = DecodeBlocks(ys, us, vs);

        std::uint8_t* out = pixels + kBlockBytes * block;
        _mm256_storeu_si256(reinterpret_cast<Vec*>(out),
                            _mm256_permute2x128_si256(bytes.first, bytes.second, 0x20));
        if (block + 1 < kRowBlocks) {
            _mm256_storeu_si256(reinterpret_cast<Vec*>(out + 32),
                                _mm256_blend_epi32(bytes.third, bytes.first, 0xF0));
            _mm256_storeu_si256(reinterpret_cast<Vec*>(out + 64),
                                _mm256_permute2x128_si256(bytes.second, bytes.third, 0x31));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm256_castsi256_si128(bytes.third));
        }
    }
}
