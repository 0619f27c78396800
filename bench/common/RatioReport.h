#pragma once
// Runs the registered benchmarks and, after the usual table, prints lines that
// set our figures beside their references from the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace klsbench {

// Seconds per iteration of every benchmark that ran, by name.
using TTimes = std::map<std::string, double>;

class TCollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &Runs) override
    {
        for (const Run &run : Runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
                Times[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    TTimes Times;
};

// Seconds per iteration of Name, or a negative value when it did not run.
inline double TimeOf(const TTimes &Times, const std::string &Name)
{
    const auto it = Times.find(Name);
    return it == Times.end() ? -1.0 : it->second;
}

// main() body: run, then call Summary with the collected times.
inline int RunWithSummary(int argc, char **argv, const std::function<void(const TTimes &)> &Summary)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TCollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    Summary(reporter.Times);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace klsbench
