// SPDX-License-Identifier: MIT
// The portable row kernel: the vector decode in the compiler's generic 16-byte vectors, one block of 16
// pixels a step, with no instruction set's intrinsics; the compiler maps each operation onto the target's
// vector unit (NEON, SSE4.1, ...). It wants byte shuffles: on x86 this file is built for SSE4.1 and runs only
// where the processor has it (IsDecodeKernelAvailable). Each operation is written in the form GCC and Clang
// turn into few instructions.
#include "vision/CameraFrameKernels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Vec = std::uint8_t __attribute__((vector_size(16)));
using SignedBytes = std::int8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(16)));
using SignedWords = std::int16_t __attribute__((vector_size(16)));
using SignedDwords = std::int32_t __attribute__((vector_size(16)));

template <class T> Vec Bytes(T vector) {
    return reinterpret_cast<Vec>(vector);
}

Vec Load(const void* address) {
    Vec vector;
    std::memcpy(&vector, address, sizeof vector);
    return vector;
}
Vec Set16(int value) {
    return Bytes(SignedWords{} + static_cast<std::int16_t>(value));
}
Vec Set16Pair(int low, int high) {
    return Bytes(SignedDwords{} + static_cast<std::int32_t>((high << 16) | (low & 0xFFFF)));
}

// A control byte with its top bit set writes 0: index 16 picks from the zero vector.
template <const auto& Control, std::size_t... I> Vec ShuffleBytes(Vec bytes, std::index_sequence<I...>) {
    return __builtin_shufflevector(bytes, Vec{}, (Control.bytes[I] & 0x80 ? 16 : Control.bytes[I] & 15)...);
}
template <const auto& Control> Vec Shuffle(Vec bytes) {
    return ShuffleBytes<Control>(bytes, std::make_index_sequence<sizeof(Vec)>{});
}
// A low multiply by 2^(8 - k) then a shift right by 8 gives the low byte of the word shifted right by k:
// one shift for all lanes, where a shift by a count per lane would take the vector apart on most targets.
template <const auto& Counts> Vec ShiftRightEach16(Vec words) {
    static constexpr auto kMultipliers = [] {
        std::array<std::uint16_t, sizeof(Words) / 2> multipliers{};
        for (std::size_t i = 0; i < multipliers.size(); ++i)
            multipliers[i] = static_cast<std::uint16_t>(1u << (8 - Counts.words[i]));
        return multipliers;
    }();
    return Bytes((reinterpret_cast<Words>(words) * reinterpret_cast<Words>(Load(kMultipliers.data()))) >> 8);
}

Vec And(Vec a, Vec b) {
    return a & b;
}
// a where the mask byte's top bit is set, else b.
Vec Select(Vec mask, Vec a, Vec b) {
    return Bytes(reinterpret_cast<SignedBytes>(mask) < 0 ? reinterpret_cast<SignedBytes>(a)
                                                         : reinterpret_cast<SignedBytes>(b));
}
Vec Xor(Vec a, Vec b) {
    return a ^ b;
}
Vec Add16(Vec a, Vec b) {
    return Bytes(reinterpret_cast<Words>(a) + reinterpret_cast<Words>(b));
}
Vec MulLow16(Vec a, Vec b) {
    return Bytes(reinterpret_cast<Words>(a) * reinterpret_cast<Words>(b));
}
// Each dword: the product of its low words plus the product of its high words, as signed numbers.
Vec MultiplyAdd16(Vec a, Vec b) {
    const auto x = reinterpret_cast<SignedDwords>(a), y = reinterpret_cast<SignedDwords>(b);
    return Bytes(((x << 16) >> 16) * ((y << 16) >> 16) + (x >> 16) * (y >> 16));
}
Vec ShiftRightArithmetic16(Vec a, int bits) {
    return Bytes(reinterpret_cast<SignedWords>(a) >> bits);
}
Vec ShiftRightArithmetic32(Vec a, int bits) {
    return Bytes(reinterpret_cast<SignedDwords>(a) >> bits);
}
Vec UnpackLow16(Vec a, Vec b) {
    return Bytes(__builtin_shufflevector(reinterpret_cast<Words>(a), reinterpret_cast<Words>(b), 0, 8, 1, 9,
                                         2, 10, 3, 11));
}
Vec UnpackHigh16(Vec a, Vec b) {
    return Bytes(__builtin_shufflevector(reinterpret_cast<Words>(a), reinterpret_cast<Words>(b), 4, 12, 5, 13,
                                         6, 14, 7, 15));
}
// The dwords' low words, which is all of them where every value fits 16 bits, as the decode's do.
Vec PackSigned32(Vec a, Vec b) {
    return Bytes(__builtin_shufflevector(reinterpret_cast<Words>(a), reinterpret_cast<Words>(b), 0, 2, 4, 6,
                                         8, 10, 12, 14));
}
Vec PackUnsigned16(Vec a, Vec b) {
    const auto clamp = [](Vec words) {
        auto value = reinterpret_cast<SignedWords>(words);
        value = value < 0 ? 0 : value;
        return Bytes(value > 255 ? 255 : value);
    };
    return __builtin_shufflevector(clamp(a), clamp(b), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                   30);
}

} // namespace

#include "vision/CameraFrameKernelSimd.inl"

namespace {

void DecodeRowPortable(std::uint8_t* const* pictureRows, const std::uint8_t* y, const std::uint8_t* u,
                       const std::uint8_t* v) {
    for (int block = 0; block < kRowBlocks; ++block) {
        const BlockBytes bytes =
            DecodeBlocks(Load(y + kBlockYBytes * block), Load(u + kBlockChromaBytes * block),
                         Load(v + kBlockChromaBytes * block));
        std::uint8_t* out = pictureRows[0] + kBlockBytes * block;
        std::memcpy(out, &bytes.first, sizeof(Vec));
        std::memcpy(out + sizeof(Vec), &bytes.second, sizeof(Vec));
        std::memcpy(out + 2 * sizeof(Vec), &bytes.third, sizeof(Vec));
    }
}

} // namespace

// The last step loads 16 bytes from its block's first Y, U and V byte.
constexpr RowKernel kPortableRowKernel = {DecodeRowPortable, 1, (kRowBlocks - 1) * kBlockYBytes + 16,
                                          (kRowBlocks - 1) * kBlockChromaBytes + 16};
static_assert(FitsTheFrameLoop(kPortableRowKernel));
