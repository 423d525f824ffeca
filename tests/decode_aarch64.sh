#!/usr/bin/env bash
# Builds the camera frame decode tests for aarch64 with Debian's cross compiler and runs them under qemu-user:
# the scalar and portable kernels, the latter on NEON, over every sample combination. The build goes to
# build-aarch64/ (GoogleTest is compiled there once). Usage: tests/decode_aarch64.sh [gtest flags]
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
velkaro_install_packages qemu-user g++-aarch64-linux-gnu libc6-dev-arm64-cross

build=${VELKARO_AARCH64_BUILD_DIR:-build-aarch64}
compiler=aarch64-linux-gnu-g++
gtest=/usr/src/googletest/googletest
flags=(-std=c++20 -O2 -g0 -Wall -Wextra -pthread -ffp-contract=off -I. -I"$gtest" -I"$gtest/include")
mkdir -p "$build"

for source in gtest-all gtest_main; do
    [ -e "$build/$source.o" ] || "$compiler" "${flags[@]}" -c "$gtest/src/$source.cc" -o "$build/$source.o"
done
"$compiler" "${flags[@]}" -o "$build/camera_frame_test" tests/camera_frame_test.cpp vision/CameraFrame.cpp \
    vision/CameraFrameKernelPortable.cpp vision/CameraFrameReference.cpp "$build/gtest-all.o" "$build/gtest_main.o"

qemu-aarch64 -L /usr/aarch64-linux-gnu "$build/camera_frame_test" "$@"
