#pragma once

#include "dsp/band/FilterTypes.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace ZelvarBench
{
/** Prints the per-stage costs of processBlock that the stage benchmarks measured, if any ran. */
void printStageCostTable();
} // namespace ZelvarBench

/** A stereo block of white noise, uniform in (-level, level), the same for the same seed. */
template <int numSamples>
struct StereoNoiseBlock
{
    explicit StereoNoiseBlock (int seed = 1, float level = 0.25f)
    {
        juce::Random random (seed);

        for (auto& channel : data)
            for (auto& sample : channel)
                sample = (random.nextFloat() * 2.0f - 1.0f) * level;

        pointers = { data[0].data(), data[1].data() };
    }

    std::array<std::array<float, (size_t) numSamples>, 2> data;
    std::array<float*, 2> pointers;
};

/** The equaliser's note grid at its base tuning. */
inline const juce::Array<float>& baseNoteGrid()
{
    static const auto frequencies = EqualiserNoteGrid::makeBaseFrequencies();
    return frequencies;
}

/** Registers a case twice under one name: "Bank/<name>" timed through the filter banks and
    "PlainLoop/<name>" as a plain loop over the same sections; the summary pairs them by name. */
template <typename Band, typename RunBanks, typename RunPlainLoop>
void registerBankAndPlainLoop (const std::string& name, std::vector<Band> bands, RunBanks runBanks, RunPlainLoop runPlainLoop)
{
    benchmark::RegisterBenchmark (("Bank/" + name).c_str(), [bands, runBanks] (benchmark::State& s) { runBanks (s, bands); })
        ->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark (("PlainLoop/" + name).c_str(), [bands, runPlainLoop] (benchmark::State& s) { runPlainLoop (s, bands); })
        ->Unit (benchmark::kNanosecond);
}
