// SPDX-License-Identifier: MIT
// Runs the registered benchmarks as the library's own main does, so that its flags and reporters work
// (console, JSON or CSV on stdout, --benchmark_out, --benchmark_filter, --benchmark_repetitions), and keeps
// each one's time for a human summary that the caller prints on stderr.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Time per iteration in nanoseconds, by benchmark name: the fastest repetition when there are several, else
// the one run. Processor time, unless the benchmark measures its own (manual) or wall time: on a shared
// machine, time spent descheduled would otherwise land on whichever benchmark was running.
using BenchTimes = std::map<std::string, double>;

// The statistic the summary reads; register it on each benchmark with ->ComputeStatistics(kFastest, Fastest).
inline constexpr const char* kFastest = "min";
double Fastest(const std::vector<double>& times);

// Before the command line's own flags, which override them, come defaults for a shared machine: five
// interleaved repetitions, aggregates only on the display. Empty when the command line was refused.
std::optional<BenchTimes> RunBenchmarks(int argc, char** argv);

// User and system processor seconds of RUSAGE_SELF or RUSAGE_THREAD; a worker thread's time is the process's
// less the calling thread's.
double ProcessorSeconds(int who);
