// SPDX-License-Identifier: MIT
// One whole camera frame decode, all in one run: a plain per-pixel double implementation as the baseline,
// ours (DecodeCameraFrame and each of its kernels), libswscale and libyuv converting the same picture already
// unpacked to 8-bit planar 4:2:2, and a memcpy of the picture as the floor; then each as a ratio to the
// baseline, and how far the libraries' bytes are from the formula's.
#include "vision/CameraFrame.h"
#include "vision/CameraFrameKernels.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kChromaWidth = kPictureWidth / 2;
constexpr int kChromaSamples = kChromaWidth * kPictureHeight;

// ---- The baseline: unpack every sample into three full-size planes, then the formula per pixel ----

std::uint8_t TruncateAndClamp(double value) {
    const int whole = static_cast<int>(value);
    return static_cast<std::uint8_t>(whole < 0 ? 0 : whole > 255 ? 255 : whole);
}

void UnpackPlain(std::uint8_t* destination, const std::uint8_t* packed, int bytes, bool chroma) {
    for (int group = 0; group < bytes / 5; ++group) {
        std::uint64_t bits = 0;
        for (int b = 0; b < 5; ++b)
            bits |= std::uint64_t{packed[5 * group + b]} << (8 * b);
        for (int k = 0; k < 8; ++k) {
            const auto sample = static_cast<std::uint8_t>((bits >> (5 * k) & 31) * 8);
            *destination++ = sample;
            if (chroma)
                *destination++ = sample;
        }
    }
}

void BaselineDecode(std::uint8_t* picture, const std::uint8_t* frame) {
    static std::array<std::uint8_t, kPlaneSamples> y, u, v;
    UnpackPlain(y.data(), frame + kYPlaneOffset, kYPlaneBytes, false);
    UnpackPlain(u.data(), frame + kUPlaneOffset, kChromaPlaneBytes, true);
    UnpackPlain(v.data(), frame + kVPlaneOffset, kChromaPlaneBytes, true);
    for (int row = 0; row < kPictureHeight; ++row)
        for (int column = 0; column < kPictureWidth; ++column) {
            const int at = row * kPictureWidth + column;
            const double luma = y[at];
            const double cb = u[at] - 128.0;
            const double cr = v[at] - 128.0;
            std::uint8_t* pixel = picture + (kPictureHeight - 1 - row) * kPictureRowBytes + 3 * column;
            pixel[0] = TruncateAndClamp(luma + 1.779 * cb);
            pixel[1] = TruncateAndClamp(luma - 0.3455 * cb - 0.7169 * cr);
            pixel[2] = TruncateAndClamp(luma + 1.4075 * cr);
        }
    std::memset(picture, 0, 3 * kBlackPixels);
}

// ---- Inputs ----

// A pseudo-random frame: every sample combination about equally often, the hardest case for a table's cache;
// the vector kernels do the same work whatever the bytes.
struct Inputs {
    PhotoBuffer expected{};
    std::array<std::uint8_t, kCameraFrameSize> frame{};
    // The same picture unpacked as the libraries take it: Y 176x144, U and V one sample per pixel pair.
    std::array<std::uint8_t, kPlaneSamples> y{};
    std::array<std::uint8_t, kChromaSamples> u{}, v{};

    Inputs() {
        std::mt19937 random(2024);
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        BaselineDecode(expected.data(), frame.data());
        std::array<std::uint8_t, kPlaneSamples> wideU, wideV;
        UnpackPlane(y, std::span(frame).subspan<kYPlaneOffset, kYPlaneBytes>(), false);
        UnpackPlane(wideU, std::span(frame).subspan<kUPlaneOffset, kChromaPlaneBytes>(), true);
        UnpackPlane(wideV, std::span(frame).subspan<kVPlaneOffset, kChromaPlaneBytes>(), true);
        for (int at = 0; at < kChromaSamples; ++at) {
            u[at] = wideU[2 * at];
            v[at] = wideV[2 * at];
        }
    }
};

const Inputs& TheInputs() {
    static const Inputs inputs;
    return inputs;
}

// ---- The libraries, set up for the robot's full-range BT.601-like colours and a bottom-up picture ----

class Swscale {
  public:
    Swscale() {
        m_context = sws_getContext(kPictureWidth, kPictureHeight, AV_PIX_FMT_YUV422P, kPictureWidth,
                                   kPictureHeight, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_context, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    ~Swscale() { sws_freeContext(m_context); }
    Swscale(const Swscale&) = delete;
    Swscale& operator=(const Swscale&) = delete;

    void Convert(std::uint8_t* picture, const Inputs& in) const {
        const std::uint8_t* const planes[3] = {in.y.data(), in.u.data(), in.v.data()};
        const int strides[3] = {kPictureWidth, kChromaWidth, kChromaWidth};
        std::uint8_t* const bottomUp[1] = {picture + (kPictureHeight - 1) * kPictureRowBytes};
        const int bottomUpStride[1] = {-kPictureRowBytes};
        sws_scale(m_context, planes, strides, 0, kPictureHeight, bottomUp, bottomUpStride);
    }

  private:
    SwsContext* m_context = nullptr;
};

void LibyuvConvert(std::uint8_t* picture, const Inputs& in) {
    // A negative height writes the rows bottom-up; RGB24 is blue, green, red in memory.
    libyuv::I422ToRGB24Matrix(in.y.data(), kPictureWidth, in.u.data(), kChromaWidth, in.v.data(),
                              kChromaWidth, picture, kPictureRowBytes, &libyuv::kYuvJPEGConstants,
                              kPictureWidth, -kPictureHeight);
}

// ---- Benchmarks ----

struct Entry {
    std::string name;
    void (*decode)(std::uint8_t* picture, const Inputs& in);
};

const Swscale& TheSwscale() {
    static const Swscale swscale;
    return swscale;
}

std::vector<Entry> Entries() {
    std::vector<Entry> entries = {
        {"baseline: per-pixel double",
         [](std::uint8_t* p, const Inputs& in) {
             BaselineDecode(p, in.frame.data());
         }},
        {"ours: DecodeCameraFrame",
         [](std::uint8_t* p, const Inputs& in) {
             DecodeCameraFrame(std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
         }},
    };
    const std::pair<const char*, DecodeKernel> kernels[] = {
        {"ours: portable kernel", DecodeKernel::Portable},
        {"ours: AVX2 kernel", DecodeKernel::Avx2},
        {"ours: AVX-512 kernel", DecodeKernel::Avx512},
    };
    for (const auto& [name, kernel] : kernels) {
        if (!IsDecodeKernelAvailable(kernel))
            continue;
        switch (kernel) {
        case DecodeKernel::Portable:
            entries.push_back({name, [](std::uint8_t* p, const Inputs& in) {
                                   DecodeCameraFrameWith(
                                       DecodeKernel::Portable,
                                       std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
                               }});
            break;
        case DecodeKernel::Avx2:
            entries.push_back({name, [](std::uint8_t* p, const Inputs& in) {
                                   DecodeCameraFrameWith(
                                       DecodeKernel::Avx2,
                                       std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
                               }});
            break;
        case DecodeKernel::Avx512:
            entries.push_back({name, [](std::uint8_t* p, const Inputs& in) {
                                   DecodeCameraFrameWith(
                                       DecodeKernel::Avx512,
                                       std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
                               }});
            break;
        }
    }
    entries.push_back({"libswscale: yuv422p to bgr24", [](std::uint8_t* p, const Inputs& in) {
                           TheSwscale().Convert(p, in);
                       }});
    entries.push_back({"libyuv: I422ToRGB24", LibyuvConvert});
    entries.push_back({"floor: memcpy of the picture", [](std::uint8_t* p, const Inputs& in) {
                           std::memcpy(p, in.expected.data(), kPictureBytes);
                       }});
    return entries;
}

// Keeps each benchmark's fastest repetition for the summary. Processor time rather than wall time: on a
// shared machine, time spent descheduled would otherwise land on whichever benchmark was running.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                m_nanoseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Nanoseconds() const { return m_nanoseconds; }

  private:
    std::map<std::string, double> m_nanoseconds;
};

void PrintByteComparison(const Entry& entry) {
    const Inputs& in = TheInputs();
    PhotoBuffer picture{};
    entry.decode(picture.data(), in);
    int differing = 0;
    int largest = 0;
    for (int at = 3 * kBlackPixels; at < kPictureBytes; ++at) {
        const int difference = std::abs(picture[at] - in.expected[at]);
        differing += difference != 0;
        largest = std::max(largest, difference);
    }
    std::printf("  %-32s %s", entry.name.c_str(), differing == 0 ? "byte-exact" : "differs");
    if (differing != 0)
        std::printf(" in %.1f%% of bytes, by up to %d",
                    100.0 * differing / (kPictureBytes - 3 * kBlackPixels), largest);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<Entry> entries = Entries();
    std::printf(
        "Camera frame decode, 176x144 from a pseudo-random frame; DecodeCameraFrame runs the %s kernel.\n",
        FastestDecodeKernel() == DecodeKernel::Avx512 ? "AVX-512"
        : FastestDecodeKernel() == DecodeKernel::Avx2 ? "AVX2"
                                                      : "portable");
    std::printf("Bytes against the baseline (the 16 black pixels left out):\n");
    for (const Entry& entry : entries)
        if (entry.name.starts_with("ours") || entry.name.starts_with("lib"))
            PrintByteComparison(entry);

    for (const Entry& entry : entries)
        benchmark::RegisterBenchmark(entry.name.c_str(),
                                     [decode = entry.decode](benchmark::State& state) {
                                         const Inputs& in = TheInputs();
                                         PhotoBuffer picture{};
                                         for (auto _ : state) {
                                             decode(picture.data(), in);
                                             benchmark::DoNotOptimize(picture.data());
                                             benchmark::ClobberMemory();
                                         }
                                     })
            ->Unit(benchmark::kNanosecond)
            ->Repetitions(5)
            ->ComputeStatistics("min",
                                [](const std::vector<double>& times) {
                                    return *std::min_element(times.begin(), times.end());
                                })
            ->DisplayAggregatesOnly(true);

    // Interleaved repetitions spread a change in the machine's load over all benchmarks; a later argument
    // can switch it off.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& ns = reporter.Nanoseconds();
    const auto baseline = ns.find(entries.front().name);
    if (baseline == ns.end())
        return 0;
    std::printf("\nFastest of 5 repetitions in processor time, ns per frame and speed as a multiple of the "
                "baseline's:\n");
    for (const Entry& entry : entries)
        if (const auto found = ns.find(entry.name); found != ns.end())
            std::printf("  %-32s %10.0f ns %8.1fx\n", entry.name.c_str(), found->second,
                        baseline->second / found->second);
    const auto ours = ns.find("ours: DecodeCameraFrame");
    const auto swscale = ns.find("libswscale: yuv422p to bgr24");
    const auto libyuv = ns.find("libyuv: I422ToRGB24");
    const auto floor = ns.find("floor: memcpy of the picture");
    if (ours != ns.end() && swscale != ns.end() && libyuv != ns.end() && floor != ns.end())
        std::printf("Ours: %.1fx the speed of libswscale, %.1fx that of libyuv, %.1fx the time of the memcpy "
                    "floor.\n",
                    swscale->second / ours->second, libyuv->second / ours->second,
                    ours->second / floor->second);
    return 0;
}
