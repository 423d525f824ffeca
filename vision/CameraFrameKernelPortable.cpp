// SPDX-License-Identifier: MIT
// The portable row kernel: the decode in the compiler's generic vectors, no instruction set's intrinsics, for
// any vector unit (NEON; SSE4.1 on x86, checked at run time). It keeps to what every target does in one
// instruction: 16-bit lanes, multiplies, shifts, min/max, fixed shuffles; no saturating pack or multiply-add.
#include "vision/CameraFrameFixedPoint.h"
#include "vision/CameraFrameKernels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(16)));
using SignedWords = std::int16_t __attribute__((vector_size(16)));
constexpr int kLanes = 8;
using ByteTable = std::array<std::uint8_t, 16>;
using WordTable = std::array<std::uint16_t, kLanes>;

template <class To, class From> To As(From vector) {
    return reinterpret_cast<To>(vector);
}

Bytes Load(const std::uint8_t* bytes) {
    Bytes vector;
    std::memcpy(&vector, bytes, sizeof vector);
    return vector;
}

void Store(std::uint8_t* bytes, Words vector) {
    std::memcpy(bytes, &vector, sizeof vector);
}

template <const WordTable& Table> Words Constant() {
    Words vector;
    std::memcpy(&vector, Table.data(), sizeof vector);
    return vector;
}

// Byte i of the result is byte Table[i] of bytes.
template <const ByteTable& Table, std::size_t... I> Bytes Shuffle(Bytes bytes, std::index_sequence<I...>) {
    return __builtin_shufflevector(bytes, bytes, Table[I]...);
}
template <const ByteTable& Table> Bytes Shuffle(Bytes bytes) {
    return Shuffle<Table>(bytes, std::make_index_sequence<16>{});
}

// Lane t of every word vector below holds pixel pair 3t mod 8 of the block, so that putting the picture bytes
// in order takes two rotations and six blends (PictureChunk).
constexpr int PairInLane(int lane) {
    return 3 * lane % kLanes;
}

// Each lane takes the two packed bytes that hold its sample (for Y, its pixel pair: two samples), whose first
// bit is bit f of the block, and a multiply by 2^(16 - bits - f mod 8) moves it up to end at bit 15, pushing
// out the next sample's bits; some of the one before stay below it.
constexpr ByteTable Windows(int bitsPerLane) {
    ByteTable table{};
    for (int lane = 0; lane < kLanes; ++lane) {
        const int first = bitsPerLane * PairInLane(lane);
        table[2 * lane] = static_cast<std::uint8_t>(first / 8);
        table[2 * lane + 1] = static_cast<std::uint8_t>(first / 8 + 1);
    }
    return table;
}
constexpr WordTable TopMultipliers(int bitsPerLane) {
    WordTable table{};
    for (int lane = 0; lane < kLanes; ++lane)
        table[lane] =
            static_cast<std::uint16_t>(1 << (16 - bitsPerLane - bitsPerLane * PairInLane(lane) % 8));
    return table;
}

// A pixel pair's ten Y bits end up at bits 6 to 15, the even pixel's sample below the odd one's.
constexpr ByteTable kPairWindows = Windows(10);
constexpr WordTable kPairMultipliers = TopMultipliers(10);
// A U or V sample ends up at bits 11 to 15; flipping bit 15 and an arithmetic shift by 11 leave code - 16.
constexpr ByteTable kChromaWindows = Windows(5);
constexpr WordTable kChromaMultipliers = TopMultipliers(5);

SignedWords ChromaTerm(Bytes packed) {
    const Words top = As<Words>(Shuffle<kChromaWindows>(packed)) * Constant<kChromaMultipliers>();
    return As<SignedWords>(top ^ 0x8000) >> 11;
}

// A value the optimiser cannot see. GCC turns a vector multiply by a small constant such as -45 into shifts
// and adds, which on x86 cost more than the one multiply and queue for the units that shuffle (the rows took
// a sixth longer); the green factors pass through here so that each stays a multiply.
std::int16_t Opaque(int value) {
    volatile std::int16_t hidden = static_cast<std::int16_t>(value);
    return hidden;
}

struct GreenFactors {
    SignedWords uHigh = SignedWords{} + Opaque(kGreenUHigh);
    SignedWords vHigh = SignedWords{} + Opaque(kGreenVHigh);
    SignedWords uLow = SignedWords{} + Opaque(kGreenULow);
    SignedWords vLow = SignedWords{} + Opaque(kGreenVLow);
};

// One block's samples times 8 and chroma terms, a word per pixel pair.
struct BlockTerms {
    SignedWords yEven, yOdd, blue, green, red;
};

BlockTerms Terms(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                 const GreenFactors& green) {
    const Words pairs = As<Words>(Shuffle<kPairWindows>(Load(y))) * Constant<kPairMultipliers>();
    const SignedWords cu = ChromaTerm(Load(u));
    const SignedWords cv = ChromaTerm(Load(v));
    const SignedWords low = cu * green.uLow + cv * green.vLow;
    return {.yEven = As<SignedWords>((pairs >> 3) & 0xF8),
            .yOdd = As<SignedWords>((pairs >> 8) & 0xF8),
            .blue = (cu * kBlueFactor) >> kBlueRedShift,
            .green = (cu * green.uHigh + cv * green.vHigh + (low >> kGreenSplitShift)) >> kGreenHighShift,
            .red = (cv * kRedFactor) >> kBlueRedShift};
}

SignedWords AddClamped(SignedWords y, SignedWords term) {
    const SignedWords sum = y + term;
    const SignedWords atLeast0 = sum < 0 ? 0 : sum;
    return atLeast0 > 255 ? 255 : atLeast0;
}
Words TwoBytes(SignedWords low, SignedWords high) {
    return As<Words>(low | high << 8);
}

// A pixel pair's six picture bytes are three words, its parts: the even pixel's blue and green, its red and
// the odd pixel's blue, and the odd pixel's green and red; vector i holds part i of each lane's pair. Word t
// of the block's chunk k (16 bytes) is word 8k + t of 24: part i = (8k + t) mod 3 of pair p = (8k + t) / 3.
// Rotated up by i lanes, vector i holds in lane t pair 3 (t - i) mod 8, which is p as 3p = 8k + t - i and
// 9 = 1 mod 8.
template <int Count, std::size_t... Lane> Words RotateUp(Words parts, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(parts, parts, (Lane + kLanes - Count) % kLanes...);
}
template <int Chunk, int Part, std::size_t... Lane>
Words TakePart(Words chunk, Words parts, std::index_sequence<Lane...>) {
    return __builtin_shufflevector(chunk, parts, ((8 * Chunk + Lane) % 3 == Part ? Lane + kLanes : Lane)...);
}
template <int Chunk> Words PictureChunk(Words part0, Words part1Rotated, Words part2Rotated) {
    constexpr auto kLaneIndex = std::make_index_sequence<kLanes>{};
    return TakePart<Chunk, 2>(TakePart<Chunk, 1>(part0, part1Rotated, kLaneIndex), part2Rotated, kLaneIndex);
}

void StoreBlock(std::uint8_t* picture, const BlockTerms& terms) {
    const Words part0 = TwoBytes(AddClamped(terms.yEven, terms.blue), AddClamped(terms.yEven, terms.green));
    const Words part1 = TwoBytes(AddClamped(terms.yEven, terms.red), AddClamped(terms.yOdd, terms.blue));
    const Words part2 = TwoBytes(AddClamped(terms.yOdd, terms.green), AddClamped(terms.yOdd, terms.red));
    constexpr auto kLaneIndex = std::make_index_sequence<kLanes>{};
    const Words part1Rotated = RotateUp<1>(part1, kLaneIndex);
    const Words part2Rotated = RotateUp<2>(part2, kLaneIndex);
    Store(picture, PictureChunk<0>(part0, part1Rotated, part2Rotated));
    Store(picture + sizeof(Words), PictureChunk<1>(part0, part1Rotated, part2Rotated));
    Store(picture + 2 * sizeof(Words), PictureChunk<2>(part0, part1Rotated, part2Rotated));
}

constexpr int kGroupRows = 4;
constexpr int kGroupBlocks = kGroupRows * kRowBlocks;
// It loads a vector from each block's first Y, U and V byte, the last time for the block after the group.
constexpr int kYReach = kGroupBlocks * kBlockYBytes + sizeof(Bytes);
constexpr int kChromaReach = kGroupBlocks * kBlockChromaBytes + sizeof(Bytes);

// The rows of a group run on from one to the next in the packed planes. Each block's terms are worked out
// while the block before it is stored: a block's steps each wait on the one before, and two blocks side by
// side keep the vector units busy (one block at a time took a fifth longer).
void DecodeRowsPortable(std::uint8_t* const* pictureRows, const std::uint8_t* y, const std::uint8_t* u,
                        const std::uint8_t* v) {
    const GreenFactors green;
    BlockTerms next = Terms(y, u, v, green);
    for (int row = 0; row < kGroupRows; ++row) {
        std::uint8_t* picture = pictureRows[row];
        for (int block = 0; block < kRowBlocks; ++block, picture += kBlockBytes) {
            const BlockTerms terms = next;
            y += kBlockYBytes;
            u += kBlockChromaBytes;
            v += kBlockChromaBytes;
            next = Terms(y, u, v, green);
            StoreBlock(picture, terms);
        }
    }
}

} // namespace

constexpr RowKernel kPortableRowKernel = {DecodeRowsPortable, kGroupRows, kYReach, kChromaReach};
static_assert(FitsTheFrameLoop(kPortableRowKernel));
