// SPDX-License-Identifier: MIT
// The AVX-512 row kernel: four blocks of 16 pixels a step, one per 128-bit lane. Built with -mavx512f
// -mavx512bw and run only where the processor has both.
#include "vision/CameraFrameKernels.h"

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's own AVX-512 headers trip this warning in their intrinsics (GCC bug 105593).
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#include <cstdint>

namespace {

using Vec = __m512i;

Vec Load(const void* address) {
    return _mm512_load_si512(address);
}
Vec Set16(int value) {
    return _mm512_set1_epi16(static_cast<short>(value));
}
Vec Set16Pair(int low, int high) {
    return _mm512_set1_epi32((high << 16) | (low & 0xFFFF));
}

template <const auto& Control> Vec Shuffle(Vec bytes) {
    return _mm512_shuffle_epi8(bytes, Load(Control.bytes));
}
template <const auto& Counts> Vec ShiftRightEach16(Vec words) {
    return _mm512_srlv_epi16(words, Load(Counts.words));
}
Vec And(Vec a, Vec b) {
    return _mm512_and_si512(a, b);
}
// Truth table 0xCA is mask ? a : b, bit by bit; masks here are whole bytes.
Vec Select(Vec mask, Vec a, Vec b) {
    return _mm512_ternarylogic_epi32(mask, a, b, 0xCA);
}
Vec Xor(Vec a, Vec b) {
    return _mm512_xor_si512(a, b);
}
Vec Add16(Vec a, Vec b) {
    return _mm512_add_epi16(a, b);
}
Vec MulLow16(Vec a, Vec b) {
    return _mm512_mullo_epi16(a, b);
}
Vec MultiplyAdd16(Vec a, Vec b) {
    return _mm512_madd_epi16(a, b);
}
Vec ShiftRightArithmetic16(Vec a, int bits) {
    return _mm512_srai_epi16(a, static_cast<unsigned>(bits));
}
Vec ShiftRightArithmetic32(Vec a, int bits) {
    return _mm512_srai_epi32(a, static_cast<unsigned>(bits));
}
Vec UnpackLow16(Vec a, Vec b) {
    return _mm512_unpacklo_epi16(a, b);
}
Vec UnpackHigh16(Vec a, Vec b) {
    return _mm512_unpackhi_epi16(a, b);
}
Vec PackSigned32(Vec a, Vec b) {
    return _mm512_packs_epi32(a, b);
}
Vec PackUnsigned16(Vec a, Vec b) {
    return _mm512_packus_epi16(a, b);
}

// Picks 128-bit lanes from two vectors, numbering a's lanes 0 to 3 and b's 4 to 7.
Vec PickLanes(Vec a, Vec b, int first, int second, int third, int fourth) {
    const Vec qwords = _mm512_setr_epi64(2 * first, 2 * first + 1, 2 * second, 2 * second + 1, 2 * third,
                                         2 * third + 1, 2 * fourth, 2 * fourth + 1);
    return _mm512_permutex2var_epi64(a, qwords, b);
}

} // namespace

#include "vision/CameraFrameKernelSimd.inl"

namespace {

void DecodeRowAvx512(std::uint8_t* const* pictureRows, const std::uint8_t* y, const std::uint8_t* u,
                     const std::uint8_t* v) {
    std::uint8_t* const pixels = pictureRows[0];
    // Lane i gets qwords floor(10i / 8) and one more of Y, floor(5i / 8) and one more of U and V.
    const Vec yLanes = _mm512_setr_epi64(0, 1, 1, 2, 2, 3, 3, 4);
    const Vec chromaLanes = _mm512_setr_epi64(0, 1, 0, 1, 1, 2, 1, 2);
    for (int block = 0; block < kRowBlocks; block += 4) {
        const Vec ys = _mm512_permutexvar_epi64(yLanes, _mm512_loadu_si512(y + kBlockYBytes * block));
        const Vec us = _mm512_permutexvar_epi64(
            chromaLanes, _mm512_castsi256_si512(_mm256_loadu_si256(
                             reinterpret_cast<const __m256i*>(u + kBlockChromaBytes * block))));
        const Vec vs = _mm512_permutexvar_epi64(
            chromaLanes, _mm512_castsi256_si512(_mm256_loadu_si256(
                             reinterpret_cast<const __m256i*>(v + kBlockChromaBytes * block))));
        const BlockBytes bytes = DecodeBlocks(ys, us, vs);

        // Block b's chunks sit in lane b of first, second and third; memory wants them block after block.
        const Vec out0 = PickLanes(PickLanes(bytes.first, bytes.second, 0, 4, 0, 1), bytes.third, 0, 1, 4, 3);
        const Vec out1 = PickLanes(PickLanes(bytes.second, bytes.first, 1, 1, 6, 2), bytes.third, 0, 5, 2, 3);
        const Vec out2 = PickLanes(PickLanes(bytes.third, bytes.first, 2, 7, 2, 3), bytes.second, 0, 1, 7, 3);
        std::uint8_t* out = pixels + kBlockBytes * block;
        _mm512_storeu_si512(out, out0);
        _mm512_storeu_si512(out + 64, out1);
        if (block + 4 <= kRowBlocks)
            _mm512_storeu_si512(out + 128, out2);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 128), _mm512_castsi512_si128(out2));
    }
}

} // namespace

// The last step loads 64 Y bytes and 32 U or V bytes from its first block's.
constexpr RowKernel kAvx512RowKernel = {DecodeRowAvx512, 1, 8 * kBlockYBytes + 64,
                                        8 * kBlockChromaBytes + 32};
static_assert(FitsTheFrameLoop(kAvx512RowKernel));
