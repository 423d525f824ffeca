#!/usr/bin/env bash
# Builds the tests of the program's own threads (the wave output's, the recorder's, the session writer's, the
# session tap's producers, a team robot's checks and worker) under ThreadSanitizer and AddressSanitizer, each
# in a build folder of its own (build-threads-tsan, build-threads-asan), and runs them.
# Usage: tests/thread_sanitizers.sh [thread] [address]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitizers=("$@")
((${#sanitizers[@]})) || sanitizers=(thread address)
for sanitizer in "${sanitizers[@]}"; do
    case $sanitizer in
    # Qt is not built for ThreadSanitizer, so the window test stays out of that run. The panels' ticks hand
    # their results to the window through a queue of ours, which it sees, and run in it; tests/tsan.supp
    # leaves out what Qt's own threads do inside Qt.
    thread) build=build-threads-tsan tests=(audio_waveout_test audio_test audio_alsa_test record_test session_test
        robot_link_test link_socket_test panel_tick_test simple_panel_test tick_faults_test team_robot_test
        team_window_test remote_team_test) ;;
    address) build=build-threads-asan tests=(audio_waveout_test audio_test audio_alsa_test audio_startup_test) ;;
    *) echo "unknown sanitizer: $sanitizer" >&2; exit 2 ;;
    esac
    cmake -S . -B "$build" -G Ninja -DVELKARO_BENCH=OFF -DVELKARO_SANITIZE="$sanitizer" >/dev/null
    cmake --build "$build" --target "${tests[@]}" -j"$(nproc)"
    for test in "${tests[@]}"; do
        echo "== $test under $sanitizer"
        # Kernels with wide address randomisation defeat ThreadSanitizer's memory layout; setarch -R turns it off.
        QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
            ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1" setarch "$(uname -m)" -R "$build/tests/$test"
    done
done
