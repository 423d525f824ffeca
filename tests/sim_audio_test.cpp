// SPDX-License-Identifier: MIT
// velkaro-sim's microphones: frames accrue with (frozen, stepped) time after "A", at most ten a reply,
// counted in their first bytes; the sound is a hum with chirps, louder on the side of the ball.
#include "sim/AudioStream.h"
#include "tests/support/StillRobot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::size_t kFrame = 2056;
constexpr int kPairs = 512;

class Microphones : public StillRobot {
  public:
    using StillRobot::StillRobot;

    // "A" has no reply; the empty audio reply after it shows that it has been taken.
    void Start() {
        ASSERT_TRUE(Telemetry().Send(std::vector<std::uint8_t>{'A'}));
        EXPECT_TRUE(Take().empty());
    }
    std::vector<std::uint8_t> Take() {
        auto reply = Telemetry().Framed('!', 10 * kFrame);
        EXPECT_TRUE(reply);
        return reply.value_or(std::vector<std::uint8_t>{});
    }
};

std::uint32_t Counter(const std::vector<std::uint8_t>& reply, std::size_t frame) {
    const std::uint8_t* b = &reply[frame * kFrame];
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

struct Energy {
    double left = 0, right = 0;
    bool identical = true;
};

Energy Measure(const std::vector<std::uint8_t>& reply) {
    Energy e;
    for (std::size_t f = 0; f < reply.size() / kFrame; ++f)
        for (int i = 0; i < kPairs; ++i) {
            const std::uint8_t* pair = &reply[f * kFrame + 8 + static_cast<std::size_t>(i) * 4];
            double l = static_cast<std::int16_t>(pair[0] | pair[1] << 8);
            double r = static_cast<std::int16_t>(pair[2] | pair[3] << 8);
            e.left += l * l;
            e.right += r * r;
            e.identical = e.identical && l == r;
        }
    return e;
}

TEST(SimAudio, NothingBeforeTheStreamStarts) {
    Microphones mics;
    mics.Step(1000);
    EXPECT_TRUE(mics.Take().empty());
}

TEST(SimAudio, FramesAccrueWithTimeAtMostTenAReply) {
    Microphones mics;
    mics.Start();
    mics.Step(100); // 100 ms hold three whole 32 ms frames
    auto reply = mics.Take();
    ASSERT_EQ(reply.size(), 3 * kFrame);
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(Counter(reply, f), f);
        EXPECT_EQ(std::vector<std::uint8_t>(&reply[f * kFrame + 4], &reply[f * kFrame + 8]),
                  std::vector<std::uint8_t>(4, 0));
    }
    EXPECT_TRUE(mics.Take().empty());

    mics.Step(1000); // 1100 ms hold 34 frames, 31 of them new
    std::uint32_t next = 3;
    for (std::size_t expected : {10u, 10u, 10u, 1u, 0u}) {
        reply = mics.Take();
        ASSERT_EQ(reply.size(), expected * kFrame);
        for (std::size_t f = 0; f < expected; ++f)
            EXPECT_EQ(Counter(reply, f), next++);
    }
}

TEST(SimAudio, AClientFarBehindSkipsTheOldestFrames) {
    Microphones mics;
    mics.Start();
    mics.Step(10000); // 312 frames accrue; about a second of them is kept
    auto reply = mics.Take();
    ASSERT_EQ(reply.size(), 10 * kFrame);
    EXPECT_EQ(Counter(reply, 0), 312u - 31u);
}

TEST(SimAudio, ChirpsAreLouderOnTheSideOfTheBall) {
    struct Case {
        const char* turn;
        bool leftLouder;
    };
    for (const Case& c : {Case{"PLAY:ACTION:TURN:-90", true}, Case{"PLAY:ACTION:TURN:90", false}}) {
        Microphones mics;
        mics.Do({c.turn});
        mics.Step(3000);
        mics.Start();
        mics.Step(250); // the first chirps of the stream
        Energy e = Measure(mics.Take());
        if (c.leftLouder)
            EXPECT_GT(e.left, 1.5 * e.right) << c.turn;
        else
            EXPECT_GT(e.right, 1.5 * e.left) << c.turn;
    }
}

TEST(SimAudio, OneMicrophoneGivesTheSameSoundOnBothChannels) {
    Microphones mics;
    mics.Do({"KV_DEVCTL 4 1"});
    mics.Start();
    mics.Step(250);
    Energy e = Measure(mics.Take());
    EXPECT_TRUE(e.identical);
    EXPECT_GT(e.left, 0);
}

TEST(SimAudioSound, SoftHumWithAChirpEveryFewSeconds) {
    sim::CAudioCursor cursor;
    cursor.started = true;
    std::vector<std::uint8_t> sound;
    constexpr int kFrames = 200; // 6.4 s
    sim::RenderAudioFrames(cursor, kFrames, sim::SoundScene{}, sound);
    ASSERT_EQ(sound.size(), kFrames * kFrame);
    std::vector<double> loudness;
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> one(sound.begin() + f * static_cast<std::ptrdiff_t>(kFrame),
                                      sound.begin() + (f + 1) * static_cast<std::ptrdiff_t>(kFrame));
        Energy e = Measure(one);
        loudness.push_back(std::sqrt((e.left + e.right) / (2 * kPairs)));
    }
    // Each chirp pair lasts 0.23 s from a multiple of 3 s; other frames hold only the hum.
    auto holdsChirp = [](int f) {
        double start = f * 0.032, end = start + 0.032;
        double period = std::floor(start / 3) * 3;
        return start < period + 0.23 || end > period + 3;
    };
    double loudestChirp = 0, loudestHum = 0;
    for (int f = 0; f < kFrames; ++f) {
        double level = loudness[static_cast<std::size_t>(f)];
        if (holdsChirp(f)) {
            loudestChirp = std::max(loudestChirp, level);
        } else {
            EXPECT_GT(level, 150) << f;  // audible
            EXPECT_LT(level, 1500) << f; // soft
            loudestHum = std::max(loudestHum, level);
        }
    }
    EXPECT_GT(loudestChirp, 3 * loudestHum);
    // The chirps come back in every period.
    for (int first : {0, 94, 188}) {
        double peak = 0;
        for (int f = first; f < std::min(first + 8, kFrames); ++f)
            peak = std::max(peak, loudness[static_cast<std::size_t>(f)]);
        EXPECT_GT(peak, 3 * loudestHum) << "chirp near frame " << first;
    }
}

} // namespace
