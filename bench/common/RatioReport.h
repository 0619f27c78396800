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

// One summary line: our throughput beside the reference's over Bytes, and
// their ratio (reference time / our time) with its goal. Nothing when either
// did not run.
inline void PrintThroughputRatio(const TTimes &Times, const char *What, const std::string &Ours,
                                 const std::string &Reference, const char *RefName, double Bytes, const char *Goal)
{
    const double ours = TimeOf(Times, Ours), reference = TimeOf(Times, Reference);
    if (ours <= 0 || reference <= 0)
        return;
    const double mb = Bytes / 1e6;
    std::printf("%-42s ours %9.1f MB/s   %-7s %9.1f MB/s   ratio %.2f  (goal %s)\n", What, mb / ours, RefName,
                mb / reference, reference / ours, Goal);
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
