#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The benchmark program's entry point. Benchmarks named "Bank/<case>" are paired with
// "PlainLoop/<case>" (the same number of biquad sections in a plain direct-form loop), and after
// the run a table gives each figure per stereo frame and its ratio to the plain loop.

namespace
{
constexpr double framesPerIteration = 512.0;

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;

            const auto name = run.benchmark_name();
            const auto nanoseconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1.0e9;
            const auto sections = run.counters.count ("sections") != 0 ? (double) run.counters.at ("sections") : 0.0;

            if (name.rfind ("Bank/", 0) == 0)
                banks[name.substr (5)] = { nanoseconds / framesPerIteration, sections };
            else if (name.rfind ("PlainLoop/", 0) == 0)
                plain[name.substr (10)] = { nanoseconds / framesPerIteration, sections };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        if (banks.empty())
            return;

        std::printf ("\n%-34s %9s %14s %14s %8s\n", "case (48 kHz, 512, stereo)", "sections", "bank ns/frame", "plain ns/frame", "ratio");

        for (const auto& [name, bank] : banks)
        {
            const auto reference = plain.find (name);

            if (reference == plain.end() || reference->second.nanosecondsPerFrame <= 0.0)
                std::printf ("%-34s %9.0f %14.2f %14s %8s\n", name.c_str(), bank.sections, bank.nanosecondsPerFrame, "-", "-");
            else
                std::printf ("%-34s %9.0f %14.2f %14.2f %8.2f\n", name.c_str(), bank.sections, bank.nanosecondsPerFrame,
                             reference->second.nanosecondsPerFrame, bank.nanosecondsPerFrame / reference->second.nanosecondsPerFrame);
        }
    }

private:
    struct Figure
    {
        double nanosecondsPerFrame = 0.0;
        double sections = 0.0;
    };

    std::map<std::string, Figure> banks, plain;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    {
        // JUCE is set up here for every benchmark and shut down before main returns, after each
        // benchmark's objects are gone and while JUCE's own shutdown list still exists: shut down
        // from the exit handlers instead, it deleted its singletons into a destroyed list.
        const juce::ScopedJuceInitialiser_GUI juce;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        ZelvarBench::printStageCostTable();
    }

    benchmark::Shutdown();
    return 0;
}
