// SPDX-License-Identifier: MIT
// Camera frame decoding against the plain per-pixel reference decoder: the worked examples, the edges of the
// frame, and every sample combination through every decode kernel this processor runs.
#include "tests/support/PageEndBuffer.h"
#include "vision/CameraFrame.h"
#include "vision/CameraFrameKernels.h"
#include "vision/CameraFrameReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Builds camera frames in memory, decodes them and compares the resulting bytes with worked
// values, FormulaPixel and the reference decoder. The path under test has three stages: 5-bit
// samples become bytes by multiplying by 8, the y, u and v bytes become blue, green, red triples
// with the rows flipped, and the first 16 pixels in memory are blacked out. The first two stages
// are tested alone; then the Decode fixture sends whole frames through the public function or one
// chosen kernel. Frames come from SampleCodes where particular samples matter and from seeded
// generators elsewhere, so a failing run can be repeated.
void PrintTo(const BgrPixel& pixel, std::ostream* out) {
    *out << "(" << int{pixel.blue} << ", " << int{pixel.green} << ", " << int{pixel.red} << ")";
}

namespace {

// U and V have half the picture's width but its full height: 88 samples in each of 144 rows, 12672
// in all, against 25344 for Y.
constexpr int kChromaWidth = kPictureWidth / 2;
constexpr int kChromaSamples = kChromaWidth * kPictureHeight;

// Sample n of a packed plane is bits 5n to 5n + 4, bit 0 of byte 0 first.
int PackedSample(std::span<const std::uint8_t> plane, int n) {
    // Collecting the code bit by bit handles a sample that straddles two bytes without a special
    // case. Sample 1 is bits 5 to 9: from the bytes 0x41, 0x0C it takes 0, 1, 0 out of the first
    // and 0, 0 out of the second, which gives 2.
    int code = 0;
    for (int bit = 0; bit < 5; ++bit) {
        const int at = 5 * n + bit;
        code |= (plane[static_cast<std::size_t>(at / 8)] >> (at % 8) & 1) << bit;
    }
    return code;
}

// The inverse of PackedSample. Only the low five bits of code are stored, so a code above 31 loses
// its upper bits.
void PutPackedSample(std::span<std::uint8_t> plane, int n, int code) {
    for (int bit = 0; bit < 5; ++bit) {
        const int at = 5 * n + bit;
        auto& byte = plane[static_cast<std::size_t>(at / 8)];
        // The old bit is cleared before the new one is merged in. The result therefore does not
        // depend on what the buffer held before, and neighbouring samples in the same byte keep
        // their bits.
        byte = static_cast<std::uint8_t>((byte & ~(1 << at % 8)) | (code >> bit & 1) << at % 8);
    }
}

// Takes a memory row, which counts from the bottom of the picture, so a caller holding source row
// r has to pass 143 - r. Memory row 1, column 2 starts at byte 528 + 6 = 534.
std::size_t PixelOffset(int memoryRow, int column) {
    return static_cast<std::size_t>(memoryRow * kPictureRowBytes + 3 * column);
}

// Works on a raw byte offset, which lets tests pin absolute positions in memory independently of
// PixelOffset.
BgrPixel BytesAt(std::span<const std::uint8_t> picture, std::size_t at) {
    return {picture[at], picture[at + 1], picture[at + 2]};
}

BgrPixel PixelAt(std::span<const std::uint8_t> picture, int memoryRow, int column) {
    return BytesAt(picture, PixelOffset(memoryRow, column));
}

// ---- Frames ----

// Sample codes 0..31 in raster order: y per pixel, u and v per pixel pair.
struct SampleCodes {
    // Code 16 unpacks to 128, the neutral chroma value, so samples that a test leaves alone decode
    // to mid grey and only the codes it sets bring in colour.
    std::vector<int> y = std::vector<int>(kPlaneSamples, 16);
    std::vector<int> u = std::vector<int>(kChromaSamples, 16);
    std::vector<int> v = std::vector<int>(kChromaSamples, 16);
};

// Random header bytes make it visible if a decoder lets anything ahead of the Y plane reach the
// picture. The generator is passed by reference, so its state advances for the caller.
void PutMagicAndHeader(std::span<std::uint8_t> frame, std::mt19937& random) {
    const std::array<std::uint8_t, 4> magic = {0x10, 0x00, 0x01, 0x05};
    std::copy(magic.begin(), magic.end(), frame.begin());
    for (int at = kFrameHeaderOffset; at < kYPlaneOffset; ++at)
        frame[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(random());
}

// Two calls with the default seed write the same header, so frames built from codes that differ in
// one sample differ only in that sample's bits.
PageEndBuffer FrameOf(const SampleCodes& codes, unsigned seed = 1) {
    PageEndBuffer frame(kCameraFrameSize);
    const auto bytes = frame.Bytes();
    std::mt19937 random(seed);
    PutMagicAndHeader(bytes, random);
    // The samples of a plane form one unbroken sequence. No row needs padding: 176 luma samples of
    // 5 bits fill exactly 110 bytes and 88 chroma samples fill 55.
    for (int n = 0; n < kPlaneSamples; ++n)
        PutPackedSample(bytes.subspan(kYPlaneOffset, kYPlaneBytes), n, codes.y[static_cast<std::size_t>(n)]);
    for (int n = 0; n < kChromaSamples; ++n) {
        PutPackedSample(bytes.subspan(kUPlaneOffset, kChromaPlaneBytes), n,
                        codes.u[static_cast<std::size_t>(n)]);
        PutPackedSample(bytes.subspan(kVPlaneOffset, kChromaPlaneBytes), n,
                        codes.v[static_cast<std::size_t>(n)]);
    }
    return frame;
}

// Only 0x00 and 0xFF give every sample the same code, 0 or 31. With any other byte the 5-bit
// samples fall on changing bit positions and the planes are not uniform.
PageEndBuffer FrameFilledWith(std::uint8_t planeByte) {
    PageEndBuffer frame(kCameraFrameSize);
    std::mt19937 random(7);
    PutMagicAndHeader(frame.Bytes(), random);
    std::fill(frame.Bytes().begin() + kYPlaneOffset, frame.Bytes().end(), planeByte);
    return frame;
}

// Randomizes the whole frame, the four magic bytes included, so tests using it rely on the
// decoders producing a picture whatever those bytes are.
PageEndBuffer RandomFrame(unsigned seed) {
    PageEndBuffer frame(kCameraFrameSize);
    std::mt19937 random(seed);
    for (auto& byte : frame.Bytes())
        byte = static_cast<std::uint8_t>(random());
    return frame;
}

// A vector compares by content in EXPECT_EQ and outlives the buffer it was taken from.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> ReferenceDecode(const PageEndBuffer& frame) {
    PhotoBuffer picture;
    ReferenceDecodeCameraFrame(picture, frame.Fixed<kCameraFrameSize>());
    return Copy(picture);
}

// ---- UnpackPlane ----

struct GroupCase {
    // Five bytes are 40 bits, exactly eight samples, so this is the smallest group that can be
    // repeated without shifting the sample boundaries.
    const char* name;
    std::array<std::uint8_t, 5> group;
    std::array<int, 8> samples;
};

TEST(UnpackPlane, WorkedGroupsRepeatedOverAWholePlane) {
    const GroupCase cases[] = {
        {"ascending", {0x41, 0x0C, 0x52, 0xCC, 0x41}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"alternating", {0x1F, 0x7C, 0xF0, 0xC1, 0x07}, {31, 0, 31, 0, 31, 0, 31, 0}},
        {"all zero", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {31, 31, 31, 31, 31, 31, 31, 31}},
    };
    for (const GroupCase& c : cases)
        for (const bool chroma : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chroma ? ", chroma" : ", luma"));
            // Both plane sizes are multiples of five (15840 and 7920 bytes), so the repeated group
            // ends exactly at the end of the plane.
            PageEndBuffer source(chroma ? kChromaPlaneBytes : kYPlaneBytes);
            for (std::size_t at = 0; at < source.Bytes().size(); ++at)
                source.Bytes()[at] = c.group[at % 5];
            PageEndBuffer destination(kPlaneSamples);
            UnpackPlane(destination.Fixed<kPlaneSamples>(), source.Bytes(), chroma);
            EXPECT_TRUE(destination.FrontIntact());

            // Mismatches are counted and checked once, so a broken unpacker reports one failure
            // instead of up to 25344.
            int wrong = 0;
            for (int at = 0; at < kPlaneSamples; ++at) {
                // Chroma unpacking writes each sample twice to reach full picture width. In the
                // ascending group the third sample has code 3, so destination bytes 4 and 5 both
                // have to be 24.
                const int sample = chroma ? at / 2 : at;
                wrong += destination.Bytes()[static_cast<std::size_t>(at)] != 8 * c.samples[sample % 8];
            }
            EXPECT_EQ(wrong, 0);
        }
}

TEST(UnpackPlane, ReadsOnlyItsPlaneAndCountsMissingBytesAsZero) {
    // Source sizes around the plane's: empty, inside the first group, one group and a bit, one byte short
    // of a whole plane, and longer than the plane (the rest is not read).
    for (const bool chroma : {false, true}) {
        const int planeBytes = chroma ? kChromaPlaneBytes : kYPlaneBytes;
        for (const int size : {0, 3, 7, planeBytes - 1, planeBytes, planeBytes + 40}) {
            SCOPED_TRACE("source of " + std::to_string(size) + (chroma ? " chroma bytes" : " luma bytes"));
            PageEndBuffer source(static_cast<std::size_t>(size));
            std::mt19937 random(static_cast<unsigned>(size));
            for (auto& byte : source.Bytes())
                byte = static_cast<std::uint8_t>(random());
            // The expectation is a plane of full size with zeros where the source ends early. With
            // 3 source bytes, samples 0 to 3 are complete, sample 4 (bits 20 to 24) has four real
            // bits and a zero on top, and the samples after it are 0.
            std::vector<std::uint8_t> padded(static_cast<std::size_t>(planeBytes), 0);
            // The smaller of the two sizes is copied, so the 40 surplus bytes of the longest
            // source stay out of the expectation and would cause mismatches if they were used.
            std::copy_n(source.Bytes().begin(), std::min(size, planeBytes), padded.begin());

            PageEndBuffer destination(kPlaneSamples);
            UnpackPlane(destination.Fixed<kPlaneSamples>(), source.Bytes(), chroma);
            EXPECT_TRUE(destination.FrontIntact());
            int wrong = 0;
            for (int at = 0; at < kPlaneSamples; ++at)
                wrong += destination.Bytes()[static_cast<std::size_t>(at)] !=
                         8 * PackedSample(padded, chroma ? at / 2 : at);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// ---- ConvertYuvToPixels ----

struct PixelCase {
    const char* name;
    // These are byte values after unpacking, not 5-bit codes.
    int y, u, v;
    BgrPixel expected;
};

// With u = v = 128 all three channels equal y. The other rows cover limits of the channels and
// dropped fractions: 248 in every sample is what code 31 unpacks to, and it drives blue and red to
// 255.
const PixelCase kWorkedPixels[] = {
    {"mid grey", 128, 128, 128, {128, 128, 128}},
    {"bluish", 96, 160, 112, {152, 96, 73}},
    {"red clamped high", 200, 64, 192, {86, 176, 255}},
    {"red clamped low", 40, 200, 56, {168, 66, 0}},
    {"lightest grey", 248, 128, 128, {248, 248, 248}},
    {"black", 0, 128, 128, {0, 0, 0}},
    {"all samples 0", 0, 0, 0, {0, 135, 0}},
    {"all samples 248", 248, 248, 248, {255, 120, 255}},
};

// All three planes have full picture size, because chroma has already been doubled horizontally
// when it gets here.
struct Planes {
    PageEndBuffer y{kPlaneSamples}, u{kPlaneSamples}, v{kPlaneSamples};
};

// Wraps the call so the argument order is written once: v comes before u. Both are spans of the
// same type, so swapping them still compiles and shows only in pixels where u and v differ, such
// as the bluish example.
void Convert(const Planes& planes, const PageEndBuffer& picture) {
    ConvertYuvToPixels(picture.Fixed<kPictureBytes>(), planes.y.Fixed<kPlaneSamples>(),
                       planes.v.Fixed<kPlaneSamples>(), planes.u.Fixed<kPlaneSamples>());
    EXPECT_TRUE(picture.FrontIntact());
}

TEST(ConvertYuvToPixels, WorkedExamplesInEveryPixel) {
    for (const PixelCase& c : kWorkedPixels) {
        SCOPED_TRACE(c.name);
        Planes planes;
        std::ranges::fill(planes.y.Bytes(), static_cast<std::uint8_t>(c.y));
        std::ranges::fill(planes.u.Bytes(), static_cast<std::uint8_t>(c.u));
        std::ranges::fill(planes.v.Bytes(), static_cast<std::uint8_t>(c.v));
        PageEndBuffer picture(kPictureBytes);
        Convert(planes, picture);
        int wrong = 0;
        for (int row = 0; row < kPictureHeight; ++row)
            for (int column = 0; column < kPictureWidth; ++column)
                wrong += PixelAt(picture.Bytes(), row, column) != c.expected;
        EXPECT_EQ(wrong, 0);
        // The count above says only how many pixels differ; this comparison prints the actual
        // colour through PrintTo.
        EXPECT_EQ(PixelAt(picture.Bytes(), 0, 0), c.expected);
    }
}

TEST(ConvertYuvToPixels, EveryByteTripleMatchesTheFormula) {
    // All 2^24 (y, u, v) byte values, not only the multiples of 8 that unpacking yields.
    Planes planes;
    // One set of buffers serves every round, since each round writes all plane bytes and the
    // picture is converted again before it is checked.
    PageEndBuffer picture(kPictureBytes);
    constexpr long kTriples = 1L << 24;
    long wrong = 0;
    std::string firstWrong;
    // One picture holds 25344 triples, so 662 rounds are needed. The last round has 24832 triples
    // left and wraps round to test triples 0 to 511 a second time, which keeps the planes
    // completely filled.
    for (long first = 0; first < kTriples; first += kPlaneSamples) {
        for (int at = 0; at < kPlaneSamples; ++at) {
            const long triple = (first + at) % kTriples;
            // The casts keep the low byte of each shift. Triple 0x60A070 becomes y 96, u 160, v
            // 112, the bluish example.
            planes.y.Bytes()[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(triple >> 16);
            planes.u.Bytes()[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(triple >> 8);
            planes.v.Bytes()[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(triple);
        }
        Convert(planes, picture);
        for (int at = 0; at < kPlaneSamples; ++at) {
            const std::size_t i = static_cast<std::size_t>(at);
            const int y = planes.y.Bytes()[i], u = planes.u.Bytes()[i], v = planes.v.Bytes()[i];
            const BgrPixel expected = FormulaPixel(y, u, v);
            // The counter is incremented only when the pixel differs, because && stops at the
            // first false operand. Its old value is 0 only for the first mismatch, so firstWrong
            // keeps that one triple.
            if (PixelAt(picture.Bytes(), kPictureHeight - 1 - at / kPictureWidth, at % kPictureWidth) !=
                    expected &&
                wrong++ == 0)
                firstWrong = "y " + std::to_string(y) + " u " + std::to_string(u) + " v " + std::to_string(v);
        }
    }
    EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
}

TEST(ConvertYuvToPixels, SourceRowRLandsInMemoryRow143MinusR) {
    // Row r gets a grey of its own: y and u both follow the row.
    Planes planes;
    for (int at = 0; at < kPlaneSamples; ++at) {
        const int row = at / kPictureWidth;
        planes.y.Bytes()[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(row);
        // The largest value is 64 + 143 = 207, so the cast to a byte loses nothing.
        planes.u.Bytes()[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(64 + row);
        planes.v.Bytes()[static_cast<std::size_t>(at)] = 128;
    }
    PageEndBuffer picture(kPictureBytes);
    Convert(planes, picture);
    for (int row = 0; row < kPictureHeight; ++row) {
        const BgrPixel expected = FormulaPixel(row, 64 + row, 128);
        for (int column = 0; column < kPictureWidth; ++column)
            ASSERT_EQ(PixelAt(picture.Bytes(), kPictureHeight - 1 - row, column), expected)
                << "source row " << row;
    }
    // Source row 0 fills bytes 75504 to 76031, source row 143 bytes 0 to 527.
    EXPECT_EQ(BytesAt(picture.Bytes(), 75504), FormulaPixel(0, 64, 128));
    // Offset 76029 is 75504 + 3 * 175, the last pixel of that row; together with the line above it
    // pins both ends of the row without using PixelOffset.
    EXPECT_EQ(BytesAt(picture.Bytes(), 76029), FormulaPixel(0, 64, 128));
    EXPECT_EQ(BytesAt(picture.Bytes(), 0), FormulaPixel(143, 64 + 143, 128));
    EXPECT_EQ(BytesAt(picture.Bytes(), 525), FormulaPixel(143, 64 + 143, 128));
}

// ---- DecodeCameraFrame, through the public function and through each kernel ----

enum class Route { Public, Scalar, Portable, Avx2, Avx512 };

// The returned text becomes the suffix of the test name, as in
// Routes/Decode.RandomFramesMatchTheReference/ScalarKernel. GoogleTest requires it to be unique
// and made of letters, digits or underscores.
std::string RouteName(const testing::TestParamInfo<Route>& info) {
    switch (info.param) {
    case Route::Public:
        return "DecodeCameraFrame";
    case Route::Scalar:
        return "ScalarKernel";
    case Route::Portable:
        return "PortableKernel";
    case Route::Avx2:
        return "Avx2Kernel";
    case Route::Avx512:
        return "Avx512Kernel";
    }
    return "Unknown";
}

class Decode : public testing::TestWithParam<Route> {
  protected:
    // GTEST_SKIP in SetUp keeps the test body from running, so no test calls a kernel that is
    // reported as unavailable. The public route is not skipped.
    void SetUp() override {
        if (GetParam() != Route::Public && !IsDecodeKernelAvailable(Kernel()))
            GTEST_SKIP() << "this processor or build lacks the kernel";
    }

    // Route::Public also ends up at Portable here, so a caller has to test for the public route
    // first, as SetUp and Run do.
    DecodeKernel Kernel() const {
        return GetParam() == Route::Avx2     ? DecodeKernel::Avx2
               : GetParam() == Route::Avx512 ? DecodeKernel::Avx512
               : GetParam() == Route::Scalar ? DecodeKernel::Scalar
                                             : DecodeKernel::Portable;
    }

    // Both buffers are passed as const, yet the picture is written: the span from Fixed gives
    // access to the bytes, and const covers only the buffer object.
    void Run(const PageEndBuffer& picture, const PageEndBuffer& frame) const {
        const auto destination = picture.Fixed<kPictureBytes>();
        const std::span<const std::uint8_t, kCameraFrameSize> source = frame.Fixed<kCameraFrameSize>();
        if (GetParam() == Route::Public)
            DecodeCameraFrame(destination, source);
        else
            DecodeCameraFrameWith(Kernel(), destination, source);
        EXPECT_TRUE(picture.FrontIntact());
    }

    // Decodes into a new buffer on each call, so two results can be compared without one
    // overwriting the other.
    std::vector<std::uint8_t> Decoded(const PageEndBuffer& frame) const {
        PageEndBuffer picture(kPictureBytes);
        Run(picture, frame);
        return Copy(picture.Bytes());
    }
};

// Each TEST_P below runs once per route, five times in all, less the routes that SetUp skips.
INSTANTIATE_TEST_SUITE_P(Routes, Decode,
                         testing::Values(Route::Public, Route::Scalar, Route::Portable, Route::Avx2,
                                         Route::Avx512),
                         RouteName);

struct FilledCase {
    const char* name;
    std::uint8_t planeByte;
    BgrPixel everywhere;
};

TEST_P(Decode, UniformPlanesAndTheSixteenBlackPixels) {
    // Code 31 gives 8 * 31 = 248, which is 120 above the neutral 128; code 0 is 128 below it. The
    // green value 135.9872 is expected as 135, so rounding to nearest would fail.
    const FilledCase cases[] = {
        {"plane bytes 0: u = v = -128, green 135.9872", 0x00, {0, 135, 0}},
        {"plane bytes 0xFF: u = v = 120", 0xFF, {255, 120, 255}},
    };
    for (const FilledCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = Decoded(FrameFilledWith(c.planeByte));
        int wrong = 0;
        for (int row = 0; row < kPictureHeight; ++row)
            for (int column = 0; column < kPictureWidth; ++column) {
                // Memory row 0 is the bottom row of the picture, so the black pixels are columns 0
                // to 15 of source row 143 and take up the first 48 bytes.
                const bool black = row == 0 && column < kBlackPixels;
                wrong += PixelAt(picture, row, column) != (black ? BgrPixel{0, 0, 0} : c.everywhere);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(
            std::all_of(picture.begin(), picture.begin() + 48, [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(PixelAt(picture, 0, kBlackPixels), c.everywhere) << "the 17th pixel is decoded";
    }
}

TEST_P(Decode, EverySampleCombinationMatchesTheFormula) {
    // Every (u, v) pair of codes with all 32 y codes: 16384 pixel pairs over two frames, none of them under
    // the black pixels.
    struct Combination {
        int u, v, yLeft, yRight;
    };
    // Each entry carries two neighbouring y codes, the even one for the left pixel and the odd one
    // for the right. Sixteen entries per (u, v) pair therefore cover all 32 luma codes.
    std::vector<Combination> combinations;
    for (int u = 0; u < 32; ++u)
        for (int v = 0; v < 32; ++v)
            for (int y = 0; y < 32; y += 2)
                combinations.push_back({u, v, y, y + 1});

    std::size_t next = 0;
    int checked = 0;
    int wrong = 0;
    // A frame has 12672 pixel pairs, 8 of them under the black pixels, so the first frame takes
    // 12664 combinations and the second the remaining 3720.
    while (next < combinations.size()) {
        SampleCodes codes;
        std::vector<std::pair<int, Combination>> placed;
        for (int pair = 0; pair < kChromaSamples && next < combinations.size(); ++pair) {
            const int row = pair / kChromaWidth;
            // Pairs 0 to 7 of source row 143 are blacked out after decoding and could not show
            // their colour. Skipping happens before next advances, so no combination is lost.
            if (row == kPictureHeight - 1 && pair % kChromaWidth < kBlackPixels / 2)
                continue;
            const Combination c = combinations[next++];
            codes.u[static_cast<std::size_t>(pair)] = c.u;
            codes.v[static_cast<std::size_t>(pair)] = c.v;
            codes.y[static_cast<std::size_t>(2 * pair)] = c.yLeft;
            codes.y[static_cast<std::size_t>(2 * pair + 1)] = c.yRight;
            // The position is recorded with the combination, because after a skip the pair index
            // no longer follows from the combination's index.
            placed.emplace_back(pair, c);
        }
        const PageEndBuffer frame = FrameOf(codes, static_cast<unsigned>(next));
        const auto picture = Decoded(frame);
        for (const auto& [pair, c] : placed) {
            const int memoryRow = kPictureHeight - 1 - pair / kChromaWidth;
            const int column = 2 * (pair % kChromaWidth);
            wrong += PixelAt(picture, memoryRow, column) != FormulaPixel(8 * c.yLeft, 8 * c.u, 8 * c.v);
            wrong += PixelAt(picture, memoryRow, column + 1) != FormulaPixel(8 * c.yRight, 8 * c.u, 8 * c.v);
            checked += 2;
        }
        // Comparing the whole picture also covers the black pixels and the pairs left at the
        // default codes, which the loop above does not visit.
        EXPECT_EQ(picture, ReferenceDecode(frame));
    }
    // Guards the loop itself: 16384 pairs of two pixels have to be checked, otherwise zero
    // mismatches would prove little.
    EXPECT_EQ(checked, 32 * 32 * 32);
    EXPECT_EQ(wrong, 0);
}

TEST_P(Decode, RandomFramesMatchTheReference) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const PageEndBuffer frame = RandomFrame(seed);
        EXPECT_EQ(Decoded(frame), ReferenceDecode(frame)) << "seed " << seed;
    }
}

// Ties the separately tested stages to the complete decoder, so a route that combines them still
// has to give the same bytes.
TEST_P(Decode, EqualsItsStepsUnpackConvertAndBlackPixels) {
    const PageEndBuffer frame = RandomFrame(99);
    const auto bytes = frame.Bytes();
    Planes planes;
    UnpackPlane(planes.y.Fixed<kPlaneSamples>(), bytes.subspan(kYPlaneOffset, kYPlaneBytes), false);
    UnpackPlane(planes.u.Fixed<kPlaneSamples>(), bytes.subspan(kUPlaneOffset, kChromaPlaneBytes), true);
    UnpackPlane(planes.v.Fixed<kPlaneSamples>(), bytes.subspan(kVPlaneOffset, kChromaPlaneBytes), true);
    PageEndBuffer stepped(kPictureBytes);
    Convert(planes, stepped);
    // Blacking out has to come last, since Convert writes the whole picture and would replace the
    // zeros.
    std::fill_n(stepped.Bytes().begin(), 3 * kBlackPixels, 0);
    EXPECT_EQ(Decoded(frame), Copy(stepped.Bytes()));
}

TEST_P(Decode, SourceRowRLandsInMemoryRow143MinusR) {
    SampleCodes codes;
    // A 5-bit code cannot number 144 rows, so the row is split: y holds row % 32 and u holds row /
    // 32. Row 143 becomes y code 15 and u code 4, and no two rows share both codes.
    for (int at = 0; at < kPlaneSamples; ++at)
        codes.y[static_cast<std::size_t>(at)] = at / kPictureWidth % 32;
    for (int at = 0; at < kChromaSamples; ++at)
        codes.u[static_cast<std::size_t>(at)] = at / kChromaWidth / 32;
    const auto picture = Decoded(FrameOf(codes));
    for (int row = 0; row < kPictureHeight; ++row) {
        const BgrPixel expected = FormulaPixel(8 * (row % 32), 8 * (row / 32), 128);
        const int memoryRow = kPictureHeight - 1 - row;
        // Source row 143 is checked from column 16 on, because the black pixels cover the columns
        // before it.
        for (int column = row == kPictureHeight - 1 ? kBlackPixels : 0; column < kPictureWidth; ++column)
            ASSERT_EQ(PixelAt(picture, memoryRow, column), expected) << "source row " << row;
    }
    EXPECT_EQ(BytesAt(picture, 75504), FormulaPixel(0, 0, 128)) << "source row 0";
    EXPECT_EQ(BytesAt(picture, 76029), FormulaPixel(0, 0, 128)) << "source row 0";
    // Byte 48 is the first one after the 16 black pixels of three bytes each.
    EXPECT_EQ(BytesAt(picture, 48), FormulaPixel(8 * (143 % 32), 8 * 4, 128)) << "source row 143";
    EXPECT_EQ(BytesAt(picture, 525), FormulaPixel(8 * (143 % 32), 8 * 4, 128)) << "source row 143";
}

TEST_P(Decode, APixelPairSharesItsChromaSamples) {
    // Changing one U or V sample changes exactly the two pixels of its pair, and they still differ by y.
    struct ChromaCase {
        const char* name;
        bool isU;
        int row, pair;
    };
    // The cases reach both ends of the planes and the first pair right of the black pixels. Pair
    // 43 of row 77 is sample 77 * 88 + 43 = 6819, which colours pixels 86 and 87 of that row.
    const ChromaCase cases[] = {
        {"U, first pair of the top row", true, 0, 0},
        {"V, middle of the picture", false, 77, 43},
        {"U, last pair of the bottom row", true, 143, 87},
        {"V, first pair after the black pixels", false, 143, 8},
    };
    for (const ChromaCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleCodes codes;
        const int pair = c.row * kChromaWidth + c.pair;
        codes.y[static_cast<std::size_t>(2 * pair)] = 10;
        codes.y[static_cast<std::size_t>(2 * pair + 1)] = 20;
        // Both chroma codes are still 16 here, so the pair decodes to the greys 80 and 160.
        const auto before = Decoded(FrameOf(codes));
        (c.isU ? codes.u : codes.v)[static_cast<std::size_t>(pair)] = 24;
        const auto after = Decoded(FrameOf(codes));

        const int memoryRow = kPictureHeight - 1 - c.row;
        // Code 24 unpacks to 192 for the changed plane, while the other one stays at 128.
        const BgrPixel left = FormulaPixel(80, c.isU ? 192 : 128, c.isU ? 128 : 192);
        const BgrPixel right = FormulaPixel(160, c.isU ? 192 : 128, c.isU ? 128 : 192);
        EXPECT_EQ(PixelAt(after, memoryRow, 2 * c.pair), left);
        EXPECT_EQ(PixelAt(after, memoryRow, 2 * c.pair + 1), right);
        // Without these two checks a case whose colours did not change at all could go unnoticed.
        EXPECT_NE(PixelAt(before, memoryRow, 2 * c.pair), left);
        EXPECT_NE(PixelAt(before, memoryRow, 2 * c.pair + 1), right);
        int changedElsewhere = 0;
        for (int row = 0; row < kPictureHeight; ++row)
            for (int column = 0; column < kPictureWidth; ++column)
                if (row != memoryRow || column / 2 != c.pair)
                    changedElsewhere += PixelAt(before, row, column) != PixelAt(after, row, column);
        EXPECT_EQ(changedElsewhere, 0);
    }
}

TEST_P(Decode, TheHeaderAndMagicDoNotChangeThePicture) {
    const PageEndBuffer frame = RandomFrame(5);
    // Has to be decoded before the loop, which changes the same frame in place. XOR with a nonzero
    // value changes each byte it touches.
    const auto picture = Decoded(frame);
    for (int at = 0; at < kYPlaneOffset; ++at)
        frame.Bytes()[static_cast<std::size_t>(at)] ^= 0xA5;
    EXPECT_EQ(Decoded(frame), picture);
}

TEST_P(Decode, OverwritesEveryByteOfTheDestination) {
    const PageEndBuffer frame = RandomFrame(6);
    // A byte the decoder skipped would stay 0x00 in one picture and 0xFF in the other. A single
    // starting value could happen to equal the right result, above all in the black pixels.
    PageEndBuffer zeros(kPictureBytes);
    PageEndBuffer ones(kPictureBytes);
    std::ranges::fill(zeros.Bytes(), 0x00);
    std::ranges::fill(ones.Bytes(), 0xFF);
    Run(zeros, frame);
    Run(ones, frame);
    EXPECT_EQ(Copy(zeros.Bytes()), Copy(ones.Bytes()));
    // Equal pictures prove only that the old contents do not matter; this comparison checks that
    // the bytes are also the right ones.
    EXPECT_EQ(Copy(zeros.Bytes()), ReferenceDecode(frame));
}

} // namespace
