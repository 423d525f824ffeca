// SPDX-License-Identifier: MIT
// Stream accounting and synthesis. Every sample is a function of its index in the stream, so the sound
// is continuous across replies whatever their sizes.
#include "sim/AudioStream.h"

#include "sim/Protocol.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

constexpr std::int64_t kMicrosPerFrame = 1'000'000LL * kAudioPairsPerFrame / kAudioSampleRate; // 32 ms
// About a second of backlog is kept; older frames are skipped.
constexpr std::uint64_t kMaxBacklogFrames = 31;

constexpr double kHumHz = 110;
constexpr double kHumLevel = 900;
constexpr double kWalkHumLevel = 1600;
constexpr double kGaitHz = 2.5;
constexpr double kChirpPeriod = 3.0;  // seconds between chirp pairs
constexpr double kChirpLength = 0.09; // seconds each
constexpr double kChirpGap = 0.14;    // start of the second chirp of a pair
constexpr double kChirpLowHz = 2200;
constexpr double kChirpHighHz = 4200;
constexpr double kChirpLevel = 9000;
constexpr double kQuietSide = 0.25; // gain of the microphone facing away from the source

double Hum(double t, double activity) {
    const double twoPi = 2 * std::numbers::pi;
    double tone = std::sin(twoPi * kHumHz * t) + 0.5 * std::sin(twoPi * 2 * kHumHz * t) +
                  0.25 * std::sin(twoPi * 3 * kHumHz * t);
    double gait = 1 - 0.4 * activity * (0.5 + 0.5 * std::sin(twoPi * kGaitHz * t));
    return tone * (kHumLevel + activity * kWalkHumLevel) * gait / 1.75;
}

double OneChirp(double t) {
    if (t < 0 || t >= kChirpLength)
        return 0;
    // A rising sweep: the phase integrates a frequency going linearly from low to high.
    double sweep = (kChirpHighHz - kChirpLowHz) / kChirpLength;
    double phase = 2 * std::numbers::pi * (kChirpLowHz * t + 0.5 * sweep * t * t);
    double envelope = std::sin(std::numbers::pi * t / kChirpLength);
    return std::sin(phase) * envelope * envelope;
}

double Chirp(double t) {
    double inPeriod = std::fmod(t, kChirpPeriod);
    return OneChirp(inPeriod) + OneChirp(inPeriod - kChirpGap);
}

std::int16_t ToSample(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

void PutSample(std::vector<std::uint8_t>& out, std::int16_t sample) {
    auto bits = static_cast<std::uint16_t>(sample);
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

} // namespace

int DueAudioFrames(CAudioCursor& cursor, std::int64_t nowMicros) {
    if (!cursor.started || nowMicros <= cursor.startMicros)
        return 0;
    auto accrued = static_cast<std::uint64_t>((nowMicros - cursor.startMicros) / kMicrosPerFrame);
    if (accrued <= cursor.nextFrame)
        return 0;
    if (accrued - cursor.nextFrame > kMaxBacklogFrames)
        cursor.nextFrame = accrued - kMaxBacklogFrames;
    return static_cast<int>(std::min<std::uint64_t>(accrued - cursor.nextFrame, kMostAudioFrames));
}

void RenderAudioFrames(CAudioCursor& cursor, int count, const SoundScene& scene,
                       std::vector<std::uint8_t>& out) {
    const double side = std::sin(scene.sourceAngle);
    const double loudness = 1 / (1 + scene.sourceDistance / 1500);
    const double leftGain = loudness * (kQuietSide + (1 - kQuietSide) * (1 + side) / 2);
    const double rightGain = loudness * (kQuietSide + (1 - kQuietSide) * (1 - side) / 2);
    out.reserve(out.size() + static_cast<std::size_t>(count) * kAudioFrameSize);
    for (int f = 0; f < count; ++f, ++cursor.nextFrame) {
        auto counter = static_cast<std::uint32_t>(cursor.nextFrame);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(counter >> shift));
        out.insert(out.end(), 4, 0);
        const std::uint64_t first = cursor.nextFrame * kAudioPairsPerFrame;
        for (int i = 0; i < kAudioPairsPerFrame; ++i) {
            double t = static_cast<double>(first + static_cast<std::uint64_t>(i)) / kAudioSampleRate;
            double hum = Hum(t, scene.activity);
            double chirp = kChirpLevel * Chirp(t);
            double left = hum + chirp * leftGain;
            double right = hum + chirp * rightGain;
            if (scene.mono)
                left = right = (left + right) / 2;
            PutSample(out, ToSample(left));
            PutSample(out, ToSample(right));
        }
    }
}

} // namespace sim
