// SPDX-License-Identifier: MIT
#include "bench/BenchRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>
#include <sys/resource.h>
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

// A counter's spread over repetitions where it never varies from 0 (no allocations, nothing dropped) is
// 0/0: left out, since the library would write NaN, which is not JSON.
std::vector<benchmark::BenchmarkReporter::Run>
WithFiniteCounters(std::vector<benchmark::BenchmarkReporter::Run> runs) {
    for (benchmark::BenchmarkReporter::Run& run : runs)
        std::erase_if(run.counters, [](const auto& counter) { return !std::isfinite(counter.second.value); });
    return runs;
}

// Hands everything to the reporter the flags chose, with finite counters only, and notes the times on the
// way when told to.
class NotingReporter final : public benchmark::BenchmarkReporter {
  public:
    NotingReporter(benchmark::BenchmarkReporter& shown, BenchTimes* times) : m_shown(shown), m_times(times) {}

    bool ReportContext(const Context& context) override {
        // The library points this reporter at the --benchmark_out file; the one it wraps writes there.
        m_shown.SetOutputStream(&GetOutputStream());
        m_shown.SetErrorStream(&GetErrorStream());
        return m_shown.ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        if (m_times)
            Note(runs);
        m_shown.ReportRuns(WithFiniteCounters(runs));
    }
    void Finalize() override { m_shown.Finalize(); }

  private:
    void Note(const std::vector<Run>& runs) {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred)
                continue;
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == kFastest) ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                (*m_times)[name] = Nanoseconds(run);
        }
    }

    benchmark::BenchmarkReporter& m_shown;
    BenchTimes* m_times;
};

// The reporter for --benchmark_out, in --benchmark_out_format (the last given; JSON unless told); none for
// CSV, whose reporter the library deprecates: it makes its own.
std::unique_ptr<benchmark::BenchmarkReporter> FileReporter(const std::vector<char*>& arguments) {
    constexpr std::string_view kFormatFlag = "--benchmark_out_format=";
    std::string_view format = "json";
    for (std::string_view argument : arguments)
        if (argument.starts_with(kFormatFlag))
            format = argument.substr(kFormatFlag.size());
    if (format == "console")
        return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    if (format == "csv")
        return nullptr;
    return std::make_unique<benchmark::JSONReporter>();
}

bool WritesAFile(const std::vector<char*>& arguments) {
    constexpr std::string_view kOutFlag = "--benchmark_out=";
    return std::any_of(arguments.begin(), arguments.end(), [&](std::string_view argument) {
        return argument.starts_with(kOutFlag) && argument.size() > kOutFlag.size();
    });
}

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
    // Read before the library takes its flags out of the arguments.
    const std::unique_ptr<benchmark::BenchmarkReporter> written =
        WritesAFile(arguments) ? FileReporter(arguments) : nullptr;
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return std::nullopt;

    BenchTimes times;
    // The library keeps the reporter it makes from --benchmark_format for the life of the process.
    NotingReporter display(*benchmark::CreateDefaultDisplayReporter(), &times);
    if (written) {
        NotingReporter file(*written, nullptr);
        benchmark::RunSpecifiedBenchmarks(&display, &file);
    } else {
        benchmark::RunSpecifiedBenchmarks(&display);
    }
    benchmark::Shutdown();
    std::cout.flush();
    std::fflush(stdout);
    return times;
}

double ProcessorSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
