// SPDX-License-Identifier: MIT
// velkaro-sim's camera frames and colour maps: the 5-bit packing against the format's byte table, the
// colour encoding against an independent reference decoder written here from the format, colour
// detection of the room's colours, and served frames against the pictures the simulator drew.
#include "sim/ColorClassifier.h"
#include "sim/FrameEncoder.h"
#include "sim/Room.h"
#include "sim/TestCard.h"
#include "tests/support/SimClient.h"
#include "tests/support/SimFrames.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using sim::Picture;

// The width is even, which lets a pixel pair share one u and one v sample without ever straddling
// two rows.
constexpr int kWidth = 176, kHeight = 144;

// Samples of one 5-byte group, taken bit by bit as the format's byte table gives them.
std::array<int, 8> UnpackGroup(const std::uint8_t* b) {
    // Samples lie least significant bit first, sample k starting at bit 5 * k of the 40. Samples
    // 1, 3, 4 and 6 cross a byte boundary, so each is put together from two bytes. With 0x41, 0x0C
    // as the first bytes, sample 0 is 0x41 & 31 = 1, sample 1 is 2 | 0 = 2 and sample 2 is 0x0C >>
    // 2 = 3.
    return {b[0] & 31,
            (b[0] >> 5) | ((b[1] & 3) << 3),
            (b[1] >> 2) & 31,
            (b[1] >> 7) | ((b[2] & 15) << 1),
            (b[2] >> 4) | ((b[3] & 1) << 4),
            (b[3] >> 1) & 31,
            (b[3] >> 6) | ((b[4] & 7) << 2),
            b[4] >> 3};
}

// Takes whole groups only: bytes must be a multiple of 5, because every step reads five bytes from
// the plane. The 15840 bytes of y make 3168 groups and so 25344 samples, one for each pixel of 176
// x 144.
std::vector<int> UnpackPlane(const std::uint8_t* plane, std::size_t bytes) {
    std::vector<int> samples;
    for (std::size_t at = 0; at < bytes; at += 5)
        for (int s : UnpackGroup(plane + at))
            samples.push_back(s * 8);
    // The samples are back on the 8-bit scale in steps of 8, so the largest, 31, stands for 248
    // and not 255.
    return samples;
}

// Expects samples already multiplied by 8. A u or v of 128, which is sample 16, adds no colour and
// leaves grey. For samples y 10, u 11, v 31 the inputs are 80, 88 and 248, so u is -40, v is 120
// and the result is red 248, green 7, blue 8.
std::array<int, 3> DecodePixel(int y, int uSample, int vSample) {
    double u = uSample - 128, v = vSample - 128;
    // The fraction is cut off before clamping, which is where the extra one in
    // kQuantisationTolerance comes from.
    auto clamp = [](double value) {
        return std::clamp(static_cast<int>(value), 0, 255);
    };
    return {clamp(y + 1.4075 * v), clamp(y - 0.3455 * u - 0.7169 * v), clamp(y + 1.779 * u)};
}

// The whole frame as RGB, top row first (the client flips rows for its own buffer; we compare pictures).
Picture DecodeFrame(const std::vector<std::uint8_t>& frame) {
    // The planes follow a 20-byte header without gaps: 20 + 15840 = 15860, plus 7920 = 23780, plus
    // 7920 = 31700, the whole frame. The caller must pass a frame of at least that size, as
    // nothing here checks it.
    auto ys = UnpackPlane(&frame[20], 15840);
    auto us = UnpackPlane(&frame[15860], 7920);
    auto vs = UnpackPlane(&frame[23780], 7920);
    Picture picture{};
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Halving the index gives both pixels of a pair the same u and v: pixels 0 and 1 use
        // sample 0, pixels 2 and 3 use sample 1.
        auto rgb = DecodePixel(ys[static_cast<std::size_t>(i)], us[static_cast<std::size_t>(i / 2)],
                               vs[static_cast<std::size_t>(i / 2)]);
        for (int c = 0; c < 3; ++c)
            picture[static_cast<std::size_t>(i * 3 + c)] =
                static_cast<std::uint8_t>(rgb[static_cast<std::size_t>(c)]);
    }
    return picture;
}

// The worst per-channel difference, and the share of pixels whose channels all lie within tolerance.
struct Difference {
    int worst = 0;
    double withinShare = 0;
};

// A pixel counts as within tolerance only when its worst channel does, while the overall worst
// also takes in the pixels that fall outside. Tests that allow no stray pixel look at worst, and
// the others look at withinShare.
Difference Compare(const Picture& a, const Picture& b, int tolerance) {
    Difference d;
    int within = 0;
    for (std::size_t p = 0; p < a.size(); p += 3) {
        int pixelWorst = 0;
        for (std::size_t c = 0; c < 3; ++c)
            pixelWorst = std::max(pixelWorst, std::abs(a[p + c] - b[p + c]));
        d.worst = std::max(d.worst, pixelWorst);
        within += pixelWorst <= tolerance;
    }
    // Dividing the byte count by 3 gives pixels, so the share runs from 0 to 1.
    d.withinShare = static_cast<double>(within) / (a.size() / 3);
    return d;
}

// In-gamut colours come back within the 5-bit steps: 4 in y, u and v, times the formulas' factors, plus
// one for truncation: blue 4 + 1.779 * 4 + 1 = 12.1 at most.
constexpr int kQuantisationTolerance = 13;

TEST(SimFrameEncoder, PacksTheFormatsWorkedExamples) {
    std::array<std::uint8_t, 5> out{};
    // Eight different values show any swap of positions. The first byte is 1 | 2 << 5 = 0x41, and
    // the third joins the upper bits of 4 with the low four of 5: 2 | 0x50 = 0x52.
    const std::array<std::uint8_t, 8> ascending = {1, 2, 3, 4, 5, 6, 7, 8};
    sim::PackGroup(ascending, out);
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{0x41, 0x0C, 0x52, 0xCC, 0x41}));
    // Full samples beside empty ones show bits that spill over or get lost at a boundary. The
    // fifth sample fills the high half of byte 2 (0xF0) and leaves its last bit in bit 0 of byte
    // 3, which makes 0xC1 with the seventh sample's low two bits.
    const std::array<std::uint8_t, 8> alternating = {31, 0, 31, 0, 31, 0, 31, 0};
    sim::PackGroup(alternating, out);
    EXPECT_EQ(out, (std::array<std::uint8_t, 5>{0x1F, 0x7C, 0xF0, 0xC1, 0x07}));
}

TEST(SimFrameEncoder, EveryValueAtEveryPositionUnpacksUnchanged) {
    for (int position = 0; position < 8; ++position)
        for (int value = 0; value < 32; ++value) {
            std::array<std::uint8_t, 8> samples;
            // The neighbours get 7, 18, 29, 8, 19, 30, 9 and 20, all different and none zero, so a
            // value that overwrites a neighbour's bits or lands in the wrong slot is noticed.
            for (int k = 0; k < 8; ++k)
                samples[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k * 11 + 7) % 32);
            samples[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(value);
            std::array<std::uint8_t, 5> packed{};
            sim::PackGroup(samples, packed);
            auto unpacked = UnpackGroup(packed.data());
            for (int k = 0; k < 8; ++k)
                ASSERT_EQ(unpacked[static_cast<std::size_t>(k)], samples[static_cast<std::size_t>(k)])
                    << "position " << position << " value " << value;
        }
}

TEST(SimFrameEncoder, NamedColoursGiveTheirSamples) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 3> rgb;
        sim::PairSamples expected;
    };
    const Case cases[] = {
        {"black", {0, 0, 0}, {0, 0, 16, 16}},
        {"white", {255, 255, 255}, {31, 31, 16, 16}},
        {"grey", {128, 128, 128}, {16, 16, 16, 16}},
        // The format's worked example (Y, U, V) = (96, 160, 112) decodes to red 73, green 96, blue 152.
        {"worked example", {73, 96, 152}, {12, 12, 20, 14}},
        // Saturated red lies beyond the largest V sample and clamps to it.
        {"saturated red", {255, 0, 0}, {10, 10, 11, 31}},
    };
    for (const Case& c : cases) {
        // Both pixels of the pair get the same colour, so y0 and y1 must agree and the shared u
        // and v are those of that colour alone.
        sim::PairSamples s = sim::EncodePair(c.rgb.data(), c.rgb.data());
        EXPECT_EQ(s.y0, c.expected.y0) << c.name;
        EXPECT_EQ(s.y1, c.expected.y1) << c.name;
        EXPECT_EQ(s.u, c.expected.u) << c.name;
        EXPECT_EQ(s.v, c.expected.v) << c.name;
    }
}

TEST(SimFrameEncoder, InGamutColoursDecodeWithinQuantisation) {
    int checked = 0;
    // Steps of 15 run from 0 to 255 inclusive, 18 values a channel and 5832 colours in all.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                // The ideal samples, from the decoder's three equations solved by hand.
                double y =
                    (g + 0.3455 / 1.779 * b + 0.7169 / 1.4075 * r) / (1 + 0.3455 / 1.779 + 0.7169 / 1.4075);
                // The red and blue equations give v and u once y is known. Putting both into the
                // green one leaves y alone, as a weighted mean of the three channels, so y itself
                // cannot leave 0 to 255 and needs no lower check below.
                double u = (b - y) / 1.779 + 128, v = (r - y) / 1.4075 + 128;
                // The largest sample stands for 248 and half a step reaches 252. Beyond that, or
                // below zero, a sample would be clamped and the error could exceed the tolerance,
                // so those colours are left out.
                if (y > 252 || u > 252 || v > 252 || u < 0 || v < 0)
                    continue;
                const std::array<std::uint8_t, 3> rgb = {
                    static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
                sim::PairSamples s = sim::EncodePair(rgb.data(), rgb.data());
                auto decoded = DecodePixel(s.y0 * 8, s.u * 8, s.v * 8);
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(
                        std::abs(decoded[static_cast<std::size_t>(c)] - rgb[static_cast<std::size_t>(c)]),
                        kQuantisationTolerance)
                        << r << "," << g << "," << b << " channel " << c;
                ++checked;
            }
    // Guards the filter above: if it skipped nearly everything, the loop would pass without having
    // tested much.
    EXPECT_GT(checked, 2000);
}

TEST(SimFrameEncoder, FrameHasMagicCounterLevelsAndTopRowFirst) {
    Picture picture{};
    // A white top row over a black picture shows the row order.
    std::fill(picture.begin(), picture.begin() + kWidth * 3, std::uint8_t{255});
    sim::CameraFrame frame{};
    // The four counter bytes and the six levels all differ, so the expected header shows both
    // orders. The counter is little-endian, 04 03 02 01, and the levels are split: the first three
    // go to bytes 12 to 14, the last three to bytes 8 to 10.
    sim::EncodeCameraFrame(picture, 0x01020304, {10, 11, 12, 13, 14, 15}, frame);
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20),
              (std::vector<std::uint8_t>{0x10, 0x00, 0x01, 0x05, 0x04, 0x03, 0x02, 0x01, 13, 14,
                                         15,   0,    10,   11,   12,   0,    0,    0,    0,  0}));
    Picture decoded = DecodeFrame(bytes);
    // White comes back as 248 because 31 * 8 is the brightest value a sample can give. The four
    // checks take the first and last pixel of the top row, the first pixel of the second row and
    // the last byte of the picture.
    EXPECT_EQ(decoded[0], 248);
    EXPECT_EQ(decoded[(kWidth - 1) * 3 + 2], 248);
    EXPECT_EQ(decoded[kWidth * 3], 0);
    EXPECT_EQ(decoded[decoded.size() - 1], 0);
}

TEST(SimFrameEncoder, TestCardDecodesToWhatWasDrawn) {
    Picture card{};
    sim::DrawTestCard(1234, card);
    sim::CameraFrame frame{};
    // The levels stay zero because decoding reads only the planes after the header.
    sim::EncodeCameraFrame(card, 1234, {}, frame);
    Picture decoded = DecodeFrame(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    // Every edge of the card falls between pixel pairs, so nothing is lost but the 5-bit steps.
    EXPECT_LE(Compare(card, decoded, kQuantisationTolerance).worst, kQuantisationTolerance);
}

TEST(SimColourDetection, RoomColoursFallInTheirChannelsUnderAnyLight) {
    struct Case {
        const char* name;
        sim::Rgb colour;
        std::uint8_t bits;
    };
    // The last field is the exact mask expected, not just one bit that must be set: a colour that
    // falls into a second channel fails too, and 0 means the colour must be in no channel.
    const Case cases[] = {
        {"ball", sim::kBallColour, 1 << 1},           {"red block", sim::kBoxes[0].colour, 1 << 0},
        {"station", sim::kBoxes[1].colour, 1 << 2},   {"west wall", sim::kWallColours[0], 0},
        {"east wall", sim::kWallColours[1], 1 << 5},  {"south wall", sim::kWallColours[2], 1 << 6},
        {"north wall", sim::kWallColours[3], 1 << 4}, {"floor", sim::kFloorColour, 0},
        {"ceiling", sim::kCeilingColour, 0},
    };
    for (const Case& c : cases)
        for (double shade : {0.5, 0.75, 1.0, 1.15}) {
            // Light above 1 can push a channel past 255, so it is capped as a picture's byte would
            // be.
            auto channel = [&](float v) {
                return static_cast<int>(std::min(255.0, v * shade));
            };
            EXPECT_EQ(sim::ClassifyColour(channel(c.colour.r), channel(c.colour.g), channel(c.colour.b)),
                      c.bits)
                << c.name << " at light " << shade;
        }
}

TEST(SimColourDetection, LevelsScaleChannelCountsToTheWholeMap) {
    // Half the map, 3168 of 6336 pixels, gives 127.5 and must round up to 128. The single pixel of
    // channel 6 gives 0.04 and rounds to 0. Bit 3 has no level of its own, so setting it must
    // change nothing.
    sim::ColorMap map{};
    std::fill(map.begin(), map.end(), std::uint8_t{1 << 0});
    std::fill(map.begin(), map.begin() + 3168, std::uint8_t{(1 << 0) | (1 << 4) | (1 << 3)});
    map[0] |= 1 << 6;
    EXPECT_EQ(sim::ColourLevels(map), (std::array<std::uint8_t, 6>{255, 0, 0, 128, 0, 0}));
}

// Uses EXPECT because ASSERT needs a function that returns void. Without a dump the test goes on
// with an all-zero picture after the failure is recorded.
Picture ReadDump(const std::filesystem::path& dir, const std::vector<std::uint8_t>& frame) {
    auto picture = ReadSimPicture(SimFramePath(dir, frame));
    EXPECT_TRUE(picture) << SimFramePath(dir, frame);
    return picture.value_or(Picture{});
}

class SimServedFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep test runs going on at the same time out of each other's
        // dumps.
        m_dir = std::filesystem::temp_directory_path() /
                ("velkaro-sim-frames-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // Runs after the test body, even one an ASSERT has left early, so the body's SimProcess is
    // already destroyed when the directory goes.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(SimServedFrames, TestCardFrameDecodesToTheDumpedPicture) {
    SimProcess sim({"--still", "--test-card", "--dump-frames", m_dir.string()});
    SimClient telemetry(sim.Address(), 21001);
    for (int i = 0; i < 2; ++i) {
        auto frame = telemetry.Framed('$');
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->size(), 31700u);
        Picture drawn = ReadDump(m_dir, *frame);
        Picture expected{};
        // Byte 4 is the low byte of the frame count, which equals the whole count while it is
        // below 256. Two frames are enough to see that the card follows it.
        sim::DrawTestCard(frame->at(4), expected);
        EXPECT_EQ(drawn, expected); // the dump is the card of that frame's count
        EXPECT_LE(Compare(drawn, DecodeFrame(*frame), kQuantisationTolerance).worst, kQuantisationTolerance);
    }
}

TEST_F(SimServedFrames, RoomFrameAndMapMatchTheDumpedPicture) {
    SimProcess sim({"--still", "--dump-frames", m_dir.string()});
    SimClient telemetry(sim.Address(), 21001);
    auto frame = telemetry.Framed('$');
    // The map is a separate request, yet it is compared with the picture dumped for the frame, so
    // the view must not change between the two; hence --still.
    auto map = telemetry.Framed('#');
    ASSERT_TRUE(frame && map);
    ASSERT_EQ(frame->size(), 31700u);
    Picture drawn = ReadDump(m_dir, *frame);
    // Edges inside a pixel pair share one colour difference, so a few pixels there stray further.
    EXPECT_GE(Compare(drawn, DecodeFrame(*frame), kQuantisationTolerance).withinShare, 0.98);
    sim::ColorMap expected{};
    // The expected map is built from the drawn picture, not the decoded frame, so the losses of
    // 5-bit packing play no part in the exact comparison.
    sim::BuildColorMap(drawn, expected);
    EXPECT_EQ(*map, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

} // namespace
