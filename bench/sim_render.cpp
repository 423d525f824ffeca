// SPDX-License-Identifier: MIT
// What one "$" request costs velkaro-sim: rendering the room, classifying colours, encoding the frame,
// and all of it together, against copying a frame's bytes as the floor, in one run; on stderr after the run,
// each as a multiple of the floor and as a share of a whole frame.
#include "bench/BenchRun.h"
#include "sim/ColorClassifier.h"
#include "sim/FrameEncoder.h"
#include "sim/Renderer.h"
#include "sim/TestCard.h"
#include "sim/World.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// The start of the demo: the ball, the red block and two walls in view.
const sim::CWorld& StartWorld() {
    static const sim::CWorld world;
    return world;
}

sim::CRoomRenderer& TheRenderer() {
    static sim::CRoomRenderer renderer;
    return renderer;
}

sim::BallPosition StartBall() {
    return {StartWorld().GetBall().x, StartWorld().GetBall().y};
}

void BM_CopyFrameFloor(benchmark::State& state) {
    static sim::CameraFrame source{}, target{};
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFrameFloor)->ComputeStatistics(kFastest, Fastest);

void BM_RenderRoom(benchmark::State& state) {
    static sim::Picture picture{};
    for (auto _ : state) {
        TheRenderer().Render(StartWorld().Camera(), StartBall(), StartWorld().Settings(), picture);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_RenderRoom)->ComputeStatistics(kFastest, Fastest);

void BM_BuildColorMap(benchmark::State& state) {
    static sim::Picture picture{};
    static sim::ColorMap map{};
    TheRenderer().Render(StartWorld().Camera(), StartBall(), StartWorld().Settings(), picture);
    for (auto _ : state) {
        sim::BuildColorMap(picture, map);
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_BuildColorMap)->ComputeStatistics(kFastest, Fastest);

void BM_EncodeCameraFrame(benchmark::State& state) {
    static sim::Picture picture{};
    static sim::CameraFrame frame{};
    TheRenderer().Render(StartWorld().Camera(), StartBall(), StartWorld().Settings(), picture);
    for (auto _ : state) {
        sim::EncodeCameraFrame(picture, 1, {}, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_EncodeCameraFrame)->ComputeStatistics(kFastest, Fastest);

// Everything a camera frame request does: render, detect colours, derive levels, encode.
void BM_WholeRoomFrame(benchmark::State& state) {
    static sim::Picture picture{};
    static sim::ColorMap map{};
    static sim::CameraFrame frame{};
    for (auto _ : state) {
        TheRenderer().Render(StartWorld().Camera(), StartBall(), StartWorld().Settings(), picture);
        sim::BuildColorMap(picture, map);
        sim::EncodeCameraFrame(picture, 1, sim::ColourLevels(map), frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_WholeRoomFrame)->ComputeStatistics(kFastest, Fastest);

void BM_WholeTestCardFrame(benchmark::State& state) {
    static sim::Picture picture{};
    static sim::ColorMap map{};
    static sim::CameraFrame frame{};
    std::uint32_t count = 0;
    for (auto _ : state) {
        sim::DrawTestCard(++count, picture);
        sim::BuildColorMap(picture, map);
        sim::EncodeCameraFrame(picture, count, sim::ColourLevels(map), frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_WholeTestCardFrame)->ComputeStatistics(kFastest, Fastest);

void PrintSummary(const BenchTimes& ns) {
    const auto floor = ns.find("BM_CopyFrameFloor");
    const auto whole = ns.find("BM_WholeRoomFrame");
    if (floor == ns.end())
        return;
    std::fprintf(stderr, "\nProcessor time (fastest repetition), as a multiple of copying a frame%s:\n",
                 whole != ns.end() ? " and as a share of a whole room frame" : "");
    for (const auto& [name, time] : ns) {
        std::fprintf(stderr, "  %-24s %10.0f ns %8.1fx", name.c_str(), time, time / floor->second);
        if (whole != ns.end())
            std::fprintf(stderr, " %6.1f%%", 100 * time / whole->second);
        std::fprintf(stderr, "\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    PrintSummary(*times);
    return 0;
}
