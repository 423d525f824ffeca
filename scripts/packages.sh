#!/usr/bin/env bash
# The Debian packages the build and the tests need, in one list, and installing those that are missing
# (as root, or through sudo). Sourced by scripts/test, scripts/ci-checks and scripts/demo.

velkaro_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-websockets-dev libqrencode-dev
                  libasound2-dev libgtest-dev libgmock-dev libbenchmark-dev
                  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libyuv-dev
                  libsdl2-dev libzstd-dev zlib1g-dev
                  fonts-dejavu-core desktop-file-utils appstream man-db dpkg-dev file
                  xvfb xdotool x11-xserver-utils chromium nodejs)
# Commands a package brings only where the machine has none: a Node.js built elsewhere carries its own npm,
# which Debian's npm package would clash with.
velkaro_commands=(npm)
# CI's checks on top (scripts/ci-checks): clang with its sanitizer and libFuzzer runtimes, and the
# symbolizer that puts names in their reports.
velkaro_check_packages=(clang libclang-rt-14-dev llvm)

velkaro_install_packages() {
    local missing=() package command sudo=""
    for package in "${velkaro_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    for command in "${velkaro_commands[@]}"; do
        command -v "$command" >/dev/null || missing+=("$command")
    done
    ((${#missing[@]})) || return 0
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
