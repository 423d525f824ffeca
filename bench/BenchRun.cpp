// SPDX-License-Identifier: MIT
#include "bench/BenchRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    const std::string& timeType = run.run_name.time_type;
    const double time = timeType == "manual_time" || timeType == "real_time" ? run.GetAdjustedRealTime()
                                                                             : run.GetAdjustedCPUTime();
    switch (run.time_unit) {
    case benchmark::kSecond:
        return time * 1e9;
    case benchmark::kMillisecond:
        return time * 1e6;
    case benchmark::kMicrosecond:
        return time * 1e3;
    case benchmark::kNanosecond:
        break;
    }
    return time;
}

// Hands everything to the reporter the flags chose and notes the times on the way.
class NotingReporter final : public benchmark::BenchmarkReporter {
  public:
    NotingReporter(benchmark::BenchmarkReporter& shown, BenchTimes& times) : m_shown(shown), m_times(times) {}

    bool ReportContext(const Context& context) override { return m_shown.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred)
                continue;
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == kFastest) ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                m_times[name] = Nanoseconds(run);
        }
        m_shown.ReportRuns(runs);
    }
    void Finalize() override { m_shown.Finalize(); }

  private:
    benchmark::BenchmarkReporter& m_shown;
    BenchTimes& m_times;
};

} // namespace

double Fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

std::optional<BenchTimes> RunBenchmarks(int argc, char** argv) {
    std::vector<std::string> defaults = {"--benchmark_repetitions=5",
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_display_aggregates_only=true"};
    std::vector<char*> arguments(argv, argv + argc);
    for (std::size_t i = 0; i < defaults.size(); ++i)
        arguments.insert(arguments.begin() + 1 + static_cast<std::ptrdiff_t>(i), defaults[i].data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return std::nullopt;

    BenchTimes times;
    // The library keeps the reporter it makes from --benchmark_format for the life of the process.
    NotingReporter reporter(*benchmark::CreateDefaultDisplayReporter(), times);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::cout.flush();
    std::fflush(stdout);
    return times;
}
