// SPDX-License-Identifier: MIT
// One whole camera frame decode, all in one run: the plain per-pixel reference decoder as the baseline,
// ours (DecodeCameraFrame and each of its kernels), libswscale and libyuv converting the same picture already
// unpacked to 8-bit planar 4:2:2, and a memcpy of the picture as the floor. On stderr after the run: each as
// a ratio to the baseline, and how far each one's bytes are from the formula's.
#include "bench/BenchRun.h"
#include "vision/CameraFrame.h"
#include "vision/CameraFrameKernels.h"
#include "vision/CameraFrameReference.h"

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

// Times several decoders on one fixed camera frame and compares their bytes. main builds a table
// of entries, registers each entry's function with the benchmark library and, after the run, hands
// the same table to the summary, which finds the times by the entries' names. All of them read one
// shared Inputs: the packed frame goes to the reference and our kernels, the unpacked planes go to
// the libraries, and the reference's picture serves both as the measure for the bytes and as the
// source of the memcpy.
constexpr int kChromaWidth = kPictureWidth / 2;
// 4:2:2 halves the width but not the height: 88 samples in each of 144 rows, 12672 a plane.
constexpr int kChromaSamples = kChromaWidth * kPictureHeight;

// ---- Inputs ----

// A pseudo-random frame: every sample combination about equally often, the hardest case for a table's cache;
// the vector kernels do the same work whatever the bytes.
struct Inputs {
    // What the reference decoder makes of frame; filled in the constructor, before anything is
    // compared with it.
    PhotoBuffer expected{};
    std::array<std::uint8_t, kCameraFrameSize> frame{};
    // The same picture unpacked as the libraries take it: Y 176x144, U and V one sample per pixel pair.
    std::array<std::uint8_t, kPlaneSamples> y{};
    std::array<std::uint8_t, kChromaSamples> u{}, v{};

    Inputs() {
        // The fixed seed gives the same frame in every run, so times and byte differences can be
        // compared between runs.
        std::mt19937 random(2024);
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        ReferenceDecodeCameraFrame(expected, frame);
        // Chroma is unpacked into planes of the luma's size first, then every second sample is
        // kept. As the width is even, the index runs on over the rows: u[88], the first of row 1,
        // comes from wideU[176].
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

// Built on the first call and shared from then on. Callers that time something fetch it before
// their loop, so that the unpacking is not measured.
const Inputs& TheInputs() {
    static const Inputs inputs;
    return inputs;
}

// ---- The libraries, set up for the robot's full-range BT.601-like colours and a bottom-up picture ----

class Swscale {
  public:
    Swscale() {
        // The same size in and out leaves only the colour conversion to do.
        m_context = sws_getContext(kPictureWidth, kPictureHeight, AV_PIX_FMT_YUV422P, kPictureWidth,
                                   kPictureHeight, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
        // The ones after the coefficients select full range for source and destination. Brightness
        // is 0, and contrast and saturation are 1.0 in 16.16 fixed point, which is 1 << 16.
        sws_setColorspaceDetails(m_context, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    ~Swscale() { sws_freeContext(m_context); }
    Swscale(const Swscale&) = delete;
    Swscale& operator=(const Swscale&) = delete;

    void Convert(std::uint8_t* picture, const Inputs& in) const {
        const std::uint8_t* const planes[3] = {in.y.data(), in.u.data(), in.v.data()};
        const int strides[3] = {kPictureWidth, kChromaWidth, kChromaWidth};
        // Starts at the buffer's last row and steps back by the negative stride: picture row 0
        // lands in buffer row 143, and row 143 in buffer row 0.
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
    std::string name;  // the benchmark's, for --benchmark_filter
    std::string label; // the summary's
    // A plain function pointer, so a lambda given here must capture nothing. picture must have
    // room for kPictureBytes.
    void (*decode)(std::uint8_t* picture, const Inputs& in);
};

// One context for all calls, so that its setup is not paid again for each frame.
const Swscale& TheSwscale() {
    static const Swscale swscale;
    return swscale;
}

const char* KernelName(DecodeKernel kernel) {
    switch (kernel) {
    case DecodeKernel::Avx512:
        return "AVX-512";
    case DecodeKernel::Avx2:
        return "AVX2";
    case DecodeKernel::Portable:
        return "portable";
    // Leaves the switch for the return below, which also covers a value that is none of the
    // enumerators.
    case DecodeKernel::Scalar:
        break;
    }
    return "scalar";
}

// The kernel is a template argument because Entry::decode has no room for state: each kernel gets
// a function of its own with the right signature.
template <DecodeKernel Kernel> void DecodeWith(std::uint8_t* picture, const Inputs& in) {
    DecodeCameraFrameWith(Kernel, std::span<std::uint8_t, kPictureBytes>(picture, kPictureBytes), in.frame);
}

// The kernel's entry, when this processor runs it.
template <DecodeKernel Kernel> void AddKernel(std::vector<Entry>& entries, const char* name) {
    // An instruction the processor lacks would end the process, so such a kernel gets no entry and
    // is then neither timed nor compared.
    if (IsDecodeKernelAvailable(Kernel))
        entries.push_back({name, std::string("ours: ") + KernelName(Kernel) + " kernel", DecodeWith<Kernel>});
}

// Used both to register the baseline and to find its time afterwards; the two must agree.
constexpr const char* kBaseline = "Baseline_PerPixelDouble";

std::vector<Entry> Entries() {
    // The order here is the order of registration and of the summary's lines. The start of a name
    // matters too: PrintSummary compares the bytes of those beginning with Ours or Lib.
    std::vector<Entry> entries = {
        {kBaseline, "baseline: per-pixel double",
         [](std::uint8_t* p, const Inputs& in) {
             ReferenceDecodeCameraFrame(std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
         }},
        {"Ours_DecodeCameraFrame", "ours: DecodeCameraFrame",
         [](std::uint8_t* p, const Inputs& in) {
             DecodeCameraFrame(std::span<std::uint8_t, kPictureBytes>(p, kPictureBytes), in.frame);
         }},
    };
    AddKernel<DecodeKernel::Scalar>(entries, "Ours_ScalarKernel");
    AddKernel<DecodeKernel::Portable>(entries, "Ours_PortableKernel");
    AddKernel<DecodeKernel::Avx2>(entries, "Ours_Avx2Kernel");
    AddKernel<DecodeKernel::Avx512>(entries, "Ours_Avx512Kernel");
    entries.push_back(
        {"Libswscale_Yuv422pToBgr24", "libswscale: yuv422p to bgr24", [](std::uint8_t* p, const Inputs& in) {
             TheSwscale().Convert(p, in);
         }});
    entries.push_back({"Libyuv_I422ToRGB24", "libyuv: I422ToRGB24", LibyuvConvert});
    // Copies the finished picture, so its bytes match by construction and its name keeps it out of
    // the comparison.
    entries.push_back({"Floor_Memcpy", "floor: memcpy of the picture", [](std::uint8_t* p, const Inputs& in) {
                           std::memcpy(p, in.expected.data(), kPictureBytes);
                       }});
    return entries;
}

void PrintByteComparison(const Entry& entry) {
    const Inputs& in = TheInputs();
    // Decodes once more, outside the timed runs, so the comparison does not depend on which
    // benchmarks were run.
    PhotoBuffer picture{};
    entry.decode(picture.data(), in);
    int differing = 0;
    int largest = 0;
    // Skips the first 16 pixels at three bytes each, so the comparison starts at byte 48.
    for (int at = 3 * kBlackPixels; at < kPictureBytes; ++at) {
        // The bytes are promoted to int before the subtraction, so 3 against 250 gives -247 and
        // counts as 247, without wrapping round.
        const int difference = std::abs(picture[at] - in.expected[at]);
        differing += difference != 0;
        largest = std::max(largest, difference);
    }
    std::fprintf(stderr, "  %-32s %s", entry.label.c_str(), differing == 0 ? "byte-exact" : "differs");
    // The share is of the bytes looked at above, without the black pixels.
    if (differing != 0)
        std::fprintf(stderr, " in %.1f%% of bytes, by up to %d",
                     100.0 * differing / (kPictureBytes - 3 * kBlackPixels), largest);
    std::fprintf(stderr, "\n");
}

void PrintSummary(const std::vector<Entry>& entries, const BenchTimes& ns) {
    std::fprintf(
        stderr,
        "\nCamera frame decode, 176x144 from a pseudo-random frame; DecodeCameraFrame runs the %s kernel.\n"
        "Bytes against the baseline (the 16 black pixels left out):\n",
        KernelName(FastestDecodeKernel()));
    for (const Entry& entry : entries)
        if (entry.name.starts_with("Ours") || entry.name.starts_with("Lib"))
            PrintByteComparison(entry);

    // Each multiple below divides by or into the baseline's time, so a filter that leaves the
    // baseline out ends the summary here.
    const auto baseline = ns.find(kBaseline);
    if (baseline == ns.end())
        return;
    std::fprintf(
        stderr, "Processor time per frame (fastest repetition) and speed as a multiple of the baseline's:\n");
    // Entries that were filtered out or failed have no time and are passed over. With a baseline
    // of 60000 ns, an entry at 3000 ns prints 20.0x.
    for (const Entry& entry : entries)
        if (const auto found = ns.find(entry.name); found != ns.end())
            std::fprintf(stderr, "  %-32s %10.0f ns %8.1fx\n", entry.label.c_str(), found->second,
                         baseline->second / found->second);
    const auto ours = ns.find("Ours_DecodeCameraFrame");
    const auto swscale = ns.find("Libswscale_Yuv422pToBgr24");
    const auto libyuv = ns.find("Libyuv_I422ToRGB24");
    const auto floor = ns.find("Floor_Memcpy");
    // Needs all four times. The first two ratios have our time below the line, so larger is better
    // for us; the last has it above, so 2.0x means twice as long as the memcpy.
    if (ours != ns.end() && swscale != ns.end() && libyuv != ns.end() && floor != ns.end())
        std::fprintf(
            stderr,
            "Ours: %.1fx the speed of libswscale, %.1fx that of libyuv, %.1fx the time of the memcpy "
            "floor.\n",
            swscale->second / ours->second, libyuv->second / ours->second, ours->second / floor->second);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<Entry> entries = Entries();
    // The lambda copies the function pointer, since the library calls it only later, from
    // RunBenchmarks, when this loop is over.
    for (const Entry& entry : entries)
        benchmark::RegisterBenchmark(entry.name.c_str(),
                                     [decode = entry.decode](benchmark::State& state) {
                                         const Inputs& in = TheInputs();
                                         PhotoBuffer picture{};
                                         for (auto _ : state) {
                                             decode(picture.data(), in);
                                             // Nothing reads the picture, so without these two the
                                             // compiler could drop the writes that are being
                                             // timed.
                                             benchmark::DoNotOptimize(picture.data());
                                             benchmark::ClobberMemory();
                                         }
                                     })
            ->Unit(benchmark::kNanosecond)
            ->ComputeStatistics(kFastest, Fastest);
    // Must come after the registration, as it runs what is registered by then.
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    // No times are left when, for instance, the filter matched nothing; that still counts as
    // success, just without a summary.
    if (!times->empty())
        PrintSummary(entries, *times);
    return 0;
}
