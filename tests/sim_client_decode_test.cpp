// SPDX-License-Identifier: MIT
// End to end: a camera frame served by velkaro-sim, decoded by the program's own decoder, shows the
// picture the simulator drew, within the 5-bit steps of the frame format.
#include "tests/support/SimClient.h"
#include "tests/support/SimFrames.h"
#include "tests/support/SimProcess.h"
#include "vision/CameraFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace {

// y, u and v each land within 4 of their value; blue gathers the most, 4 + 1.779 * 4, plus truncation.
constexpr int kTolerance = 13;

struct Agreement {
    int worst = 0;
    double share = 0; // of pixels with every channel within the tolerance
};

// The decoded buffer is blue-green-red with its bottom row first; the drawn picture is red-green-blue
// from the top. The 16 pixels the decoder always blackens are left out.
Agreement Compare(const PhotoBuffer& decoded, const SimPicture& drawn) {
    Agreement a;
    int within = 0, counted = 0;
    for (int row = 0; row < kPictureHeight; ++row)
        for (int col = 0; col < kPictureWidth; ++col) {
            if (row == kPictureHeight - 1 && col < kBlackPixels)
                continue;
            const std::uint8_t* bgr =
                &decoded[static_cast<std::size_t>((kPictureHeight - 1 - row) * kPictureRowBytes + col * 3)];
            const std::uint8_t* rgb = &drawn[static_cast<std::size_t>((row * kPictureWidth + col) * 3)];
            int worst =
                std::max({std::abs(bgr[2] - rgb[0]), std::abs(bgr[1] - rgb[1]), std::abs(bgr[0] - rgb[2])});
            a.worst = std::max(a.worst, worst);
            within += worst <= kTolerance;
            ++counted;
        }
    a.share = static_cast<double>(within) / counted;
    return a;
}

class SimClientDecode : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("velkaro-sim-decode-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Fetches one frame and decodes it with the program's decoder; the drawn picture comes alongside.
    std::optional<std::pair<PhotoBuffer, SimPicture>> Fetch(SimClient& telemetry) {
        auto frame = telemetry.Framed('$');
        if (!frame || frame->size() != static_cast<std::size_t>(kCameraFrameSize))
            return std::nullopt;
        auto drawn = ReadSimPicture(SimFramePath(m_dir, *frame));
        if (!drawn)
            return std::nullopt;
        PhotoBuffer decoded{};
        DecodeCameraFrame(decoded,
                          std::span<const std::uint8_t, kCameraFrameSize>(frame->data(), frame->size()));
        return std::make_pair(decoded, *drawn);
    }

    std::filesystem::path m_dir;
};

TEST_F(SimClientDecode, TestCardDecodesWithinQuantisation) {
    SimProcess sim({"--test-card", "--dump-frames", m_dir.string()});
    SimClient telemetry(sim.Address(), 21001);
    for (int i = 0; i < 3; ++i) {
        auto fetched = Fetch(telemetry);
        ASSERT_TRUE(fetched);
        Agreement a = Compare(fetched->first, fetched->second);
        EXPECT_LE(a.worst, kTolerance);
    }
}

TEST_F(SimClientDecode, RoomDecodesWithinQuantisationAwayFromEdges) {
    SimProcess sim({"--dump-frames", m_dir.string()});
    SimClient telemetry(sim.Address(), 21001);
    auto fetched = Fetch(telemetry);
    ASSERT_TRUE(fetched);
    // A pixel pair across an edge shares one colour difference, so a few pixels there stray further.
    EXPECT_GE(Compare(fetched->first, fetched->second).share, 0.98);
}

} // namespace
