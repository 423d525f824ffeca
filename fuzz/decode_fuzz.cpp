// SPDX-License-Identifier: MIT
// Fuzzes camera frame decoding through its public entry points: any bytes, cut to a frame or padded with
// zeros, decode within their buffers, every kernel agrees, and the decode equals its steps. The raw input
// also goes to UnpackPlane as a packed plane of any length.
#include "vision/CameraFrame.h"
#include "vision/CameraFrameKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using Picture = std::vector<std::uint8_t>;

std::span<std::uint8_t, kPictureBytes> Whole(Picture& picture) {
    return std::span<std::uint8_t, kPictureBytes>(picture.data(), kPictureBytes);
}

void Require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Heap buffers of exactly their sizes, so that AddressSanitizer reports any access past their ends.
    std::vector<std::uint8_t> bytes(kCameraFrameSize, 0);
    std::copy_n(data, std::min<std::size_t>(size, kCameraFrameSize), bytes.begin());
    const std::span<const std::uint8_t, kCameraFrameSize> frame(bytes.data(), kCameraFrameSize);

    Picture decoded(kPictureBytes);
    DecodeCameraFrame(Whole(decoded), frame);
    for (const DecodeKernel kernel :
         {DecodeKernel::Scalar, DecodeKernel::Portable, DecodeKernel::Avx2, DecodeKernel::Avx512}) {
        if (!IsDecodeKernelAvailable(kernel))
            continue;
        Picture other(kPictureBytes);
        DecodeCameraFrameWith(kernel, Whole(other), frame);
        Require(other == decoded);
    }

    std::vector<std::uint8_t> y(kPlaneSamples), u(kPlaneSamples), v(kPlaneSamples);
    UnpackPlane(std::span<std::uint8_t, kPlaneSamples>(y.data(), kPlaneSamples),
                frame.subspan(kYPlaneOffset, kYPlaneBytes), false);
    UnpackPlane(std::span<std::uint8_t, kPlaneSamples>(u.data(), kPlaneSamples),
                frame.subspan(kUPlaneOffset, kChromaPlaneBytes), true);
    UnpackPlane(std::span<std::uint8_t, kPlaneSamples>(v.data(), kPlaneSamples),
                frame.subspan(kVPlaneOffset, kChromaPlaneBytes), true);
    Picture stepped(kPictureBytes);
    ConvertYuvToPixels(Whole(stepped), std::span<const std::uint8_t, kPlaneSamples>(y.data(), kPlaneSamples),
                       std::span<const std::uint8_t, kPlaneSamples>(v.data(), kPlaneSamples),
                       std::span<const std::uint8_t, kPlaneSamples>(u.data(), kPlaneSamples));
    std::fill_n(stepped.begin(), 3 * kBlackPixels, 0);
    Require(stepped == decoded);

    std::vector<std::uint8_t> plane(kPlaneSamples);
    UnpackPlane(std::span<std::uint8_t, kPlaneSamples>(plane.data(), kPlaneSamples),
                std::span<const std::uint8_t>(data, size), size % 2 == 1);
    return 0;
}
