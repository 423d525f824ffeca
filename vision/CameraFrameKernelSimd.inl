// SPDX-License-Identifier: MIT
// The vector decode shared by the AVX2 and AVX-512 kernels: every 128-bit lane turns one block of 16 pixels
// into its 48 picture bytes. Included only by those files, after they define the type Vec and the operations
// on it used below; Shuffle and ShiftRightEach16 take their tables as template arguments.
//
// Everything here has internal linkage, so code built for one instruction set never stands in for another's.

#include "vision/CameraFrameFixedPoint.h"

namespace {

constexpr int kMostLanes = 4;

// Where a lane's block begins inside the 16 bytes that lane is loaded with. Both kernels load lane i
// from qwords chosen so that Y block i starts at byte 10i - 8 floor(10i / 8) and U or V block i at
// 5i - 8 floor(5i / 8); AVX2 uses the first two lanes.
constexpr int kYWindow[kMostLanes] = {0, 2, 4, 6};
constexpr int kChromaWindow[kMostLanes] = {0, 5, 2, 7};

struct alignas(64) ByteControl {
    std::uint8_t bytes[16 * kMostLanes];
};
struct alignas(64) WordControl {
    std::uint16_t words[8 * kMostLanes];
};
constexpr std::uint8_t kZeroByte = 0x80; // a byte shuffle writes 0 for this index

// Y samples go to 16-bit words, even pixels in one vector and odd in the other, so that each word lines up
// with its pair's U and V word. Sample p of the block sits at bit 5p of its ten bytes; the word taken holds
// the sample at bit 8 + (5p mod 8) when that is at most 11, else at bit 5p mod 8. Shifting each word right
// by its own count leaves the sample at bits 3 to 7, and masking off the bits around it leaves the sample
// times 8; so ShiftRightEach16 need only get the low byte of each word right.
constexpr int YSampleBit(int pixel) {
    const int bit = 5 * pixel % 8;
    return bit <= 3 ? bit + 8 : bit;
}
constexpr ByteControl YShuffle(int parity) {
    ByteControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int word = 0; word < 8; ++word) {
            const int pixel = 2 * word + parity;
            const int low = 5 * pixel / 8 - (YSampleBit(pixel) >= 8 ? 1 : 0);
            const int at = 16 * lane + 2 * word;
            control.bytes[at] = low < 0 ? kZeroByte : static_cast<std::uint8_t>(kYWindow[lane] + low);
            control.bytes[at + 1] = static_cast<std::uint8_t>(kYWindow[lane] + low + 1);
        }
    return control;
}
constexpr WordControl YShift(int parity) {
    WordControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int word = 0; word < 8; ++word)
            control.words[8 * lane + word] = static_cast<std::uint16_t>(YSampleBit(2 * word + parity) - 3);
    return control;
}

// U or V sample j goes to word j with the sample at bit 5j mod 8; a low multiply moves it to bits 11 to
// 15, where flipping bit 15 and an arithmetic shift by 11 give code - 16.
constexpr ByteControl ChromaShuffle() {
    ByteControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int word = 0; word < 8; ++word) {
            const int low = 5 * word / 8;
            control.bytes[16 * lane + 2 * word] = static_cast<std::uint8_t>(kChromaWindow[lane] + low);
            control.bytes[16 * lane + 2 * word + 1] =
                static_cast<std::uint8_t>(kChromaWindow[lane] + low + 1);
        }
    return control;
}
constexpr WordControl ChromaMultiplier() {
    WordControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int word = 0; word < 8; ++word)
            control.words[8 * lane + word] = static_cast<std::uint16_t>(1u << (11 - 5 * word % 8));
    return control;
}

// After packing, a channel's vector holds the even pixels in bytes 0 to 7 and the odd ones in bytes 8 to
// 15. Byte t of output chunk k is channel (16k + t) mod 3 = (k + t) mod 3 of pixel (16k + t) / 3, so each
// byte position takes each channel in exactly one chunk: one shuffle per channel moves all its bytes into
// place for all three chunks, and per chunk two selects take the right channel at each position.
constexpr int PackedPixel(int pixel) {
    return pixel % 2 == 0 ? pixel / 2 : 8 + pixel / 2;
}
constexpr ByteControl ChannelSpread(int channel) {
    ByteControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int t = 0; t < 16; ++t) {
            const int chunk = ((channel - t) % 3 + 3) % 3;
            control.bytes[16 * lane + t] = static_cast<std::uint8_t>(PackedPixel((16 * chunk + t) / 3));
        }
    return control;
}
constexpr ByteControl ChannelPositions(int chunk, int channel) {
    ByteControl control{};
    for (int lane = 0; lane < kMostLanes; ++lane)
        for (int t = 0; t < 16; ++t)
            control.bytes[16 * lane + t] = (chunk + t) % 3 == channel ? 0xFF : 0x00;
    return control;
}

constexpr ByteControl kYEvenShuffle = YShuffle(0);
constexpr ByteControl kYOddShuffle = YShuffle(1);
constexpr WordControl kYEvenShift = YShift(0);
constexpr WordControl kYOddShift = YShift(1);
constexpr ByteControl kChromaShuffle = ChromaShuffle();
constexpr WordControl kChromaMultiplier = ChromaMultiplier();
constexpr ByteControl kBlueSpread = ChannelSpread(0);
constexpr ByteControl kGreenSpread = ChannelSpread(1);
constexpr ByteControl kRedSpread = ChannelSpread(2);
constexpr ByteControl kBluePositions[3] = {ChannelPositions(0, 0), ChannelPositions(1, 0),
                                           ChannelPositions(2, 0)};
constexpr ByteControl kGreenPositions[3] = {ChannelPositions(0, 1), ChannelPositions(1, 1),
                                            ChannelPositions(2, 1)};

struct BlockBytes {
    Vec first, second, third; // bytes 0-15, 16-31 and 32-47 of each lane's block
};

Vec InterleaveChunk(int chunk, Vec blue, Vec green, Vec red) {
    return Select(Load(kBluePositions[chunk].bytes), blue,
                  Select(Load(kGreenPositions[chunk].bytes), green, red));
}

// y, u and v hold each lane's packed bytes at that lane's window.
BlockBytes DecodeBlocks(Vec y, Vec u, Vec v) {
    const Vec sampleBits = Set16(0xF8);
    const Vec yEven = And(ShiftRightEach16<kYEvenShift>(Shuffle<kYEvenShuffle>(y)), sampleBits);
    const Vec yOdd = And(ShiftRightEach16<kYOddShift>(Shuffle<kYOddShuffle>(y)), sampleBits);

    const Vec chromaMultiplier = Load(kChromaMultiplier.words);
    const Vec topBit = Set16(0x8000);
    const Vec cu =
        ShiftRightArithmetic16(Xor(MulLow16(Shuffle<kChromaShuffle>(u), chromaMultiplier), topBit), 11);
    const Vec cv =
        ShiftRightArithmetic16(Xor(MulLow16(Shuffle<kChromaShuffle>(v), chromaMultiplier), topBit), 11);

    const Vec blueOffset = ShiftRightArithmetic16(MulLow16(cu, Set16(kBlueFactor)), kBlueRedShift);
    const Vec redOffset = ShiftRightArithmetic16(MulLow16(cv, Set16(kRedFactor)), kBlueRedShift);
    const Vec greenFactors = Set16Pair(kGreenUFactor, kGreenVFactor);
    // The shifted sums lie within 16 bits, so packing them loses nothing.
    const Vec greenOffset =
        PackSigned32(ShiftRightArithmetic32(MultiplyAdd16(UnpackLow16(cu, cv), greenFactors), kGreenShift),
                     ShiftRightArithmetic32(MultiplyAdd16(UnpackHigh16(cu, cv), greenFactors), kGreenShift));

    // Packing with unsigned saturation is the clamp to 0..255.
    const Vec blue = PackUnsigned16(Add16(yEven, blueOffset), Add16(yOdd, blueOffset));
    const Vec green = PackUnsigned16(Add16(yEven, greenOffset), Add16(yOdd, greenOffset));
    const Vec red = PackUnsigned16(Add16(yEven, redOffset), Add16(yOdd, redOffset));
    const Vec blueSpread = Shuffle<kBlueSpread>(blue);
    const Vec greenSpread = Shuffle<kGreenSpread>(green);
    const Vec redSpread = Shuffle<kRedSpread>(red);
    return {InterleaveChunk(0, blueSpread, greenSpread, redSpread),
            InterleaveChunk(1, blueSpread, greenSpread, redSpread),
            InterleaveChunk(2, blueSpread, greenSpread, redSpread)};
}

} // namespace
