/*
 * Compares several ways of running the same chain of settled peak sections over one stereo noise
 * buffer. Sections builds each BiquadFilter, prepares it and keeps its coefficients, so the bank,
 * plain and SIMD variants all filter with identical numbers. Each runner filters that buffer in
 * place on every iteration, so each pass works on the previous pass's output. A lambda run during
 * static initialisation registers every name before the benchmarks start.
 */
#include "bench/BenchSupport.h"
#include "bench/PlainBiquadLoop.h"
#include "bench/PlainSimdCascade.h"
#include "dsp/filters/SectionCascade.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Settled peaks in series over a 512-sample stereo block at 48 kHz: as one wavefront
// ("Bank/Cascade/<n>"), section by section through each section's own template
// ("Bank/Serial/<n>"), as the plain loop ("PlainLoop/Cascade/<n>", "PlainLoop/Serial/<n>") and as
// the plain two-lane SIMD cascade, every section in turn on each frame ("PlainSimd/Cascade/<n>"); and six
// sections over short blocks in each lane width ("Bank/CascadeShort/<lanes>/<block>", ns_per_frame).

namespace
{
constexpr int cascadeBlock = 512;
constexpr double cascadeRate = 48000.0;

struct Sections
{
    explicit Sections (int count)
    {
        for (int k = 0; k < count; ++k)
        {
            auto section = std::make_unique<BiquadFilter>();
            section->type = BiquadFilter::matchedPeak;
            // The frequencies are spread evenly in octaves from 60 Hz across seven octaves: with
            // six sections, k = 5 gives 60 · 2^7 = 7680 Hz. A single section sits at 60 Hz, since
            // max(1, 0) keeps the divisor at 1.
            section->frequency = 60.0 * std::pow (2.0, 7.0 * k / std::max (1, count - 1));
            section->q = 1.0;
            section->gainDb = 6.0;
            section->prepare ({ cascadeRate, (juce::uint32) cascadeBlock, 2 });
            // The coefficients are read after prepare, and the plain references reuse them.
            coefficients.push_back (section->getCoefficients());
            filters.push_back (std::move (section));
        }
    }

    std::vector<std::unique_ptr<BiquadFilter>> filters;
    std::vector<BiquadFilter::Coefficients> coefficients;
    StereoNoiseBlock<cascadeBlock> noise;
};

void runCascade (benchmark::State& state, int count)
{
    Sections sections (count);
    SectionCascade cascade;

    for (auto _ : state)
    {
        // The add calls run inside the timed loop, so their cost is part of each iteration's time.
        for (auto& filter : sections.filters)
            cascade.add (*filter);

        cascade.process (sections.noise.pointers[0], sections.noise.pointers[1], cascadeBlock);
        // ClobberMemory makes the in-place writes count as observed, so they are not optimised
        // away.
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = count;
    // Records which lane width the cascade ended up using.
    state.counters["wide_lanes"] = cascade.usesWideLanes() ? 1.0 : 0.0;
}

/** Short blocks, where the cascade's pipeline fills and empties in every block: six sections
    over blockSize samples of the 512, in the lane width given. */
void runShortBlocks (benchmark::State& state, int blockSize, SectionCascade::Lanes lanes)
{
    Sections sections (6);
    SectionCascade cascade (lanes);
    int first = 0;

    for (auto _ : state)
    {
        for (auto& filter : sections.filters)
            cascade.add (*filter);

        cascade.process (sections.noise.pointers[0] + first, sections.noise.pointers[1] + first, blockSize);
        // The windows step through the 512 samples and wrap to 0 when the next one would overrun.
        // At a block size of 48, the starts run 0, 48, …, 464, and then return to 0.
        first = first + 2 * blockSize <= cascadeBlock ? first + blockSize : 0;
        benchmark::ClobberMemory();
    }

    // The frame count, reported as an inverted rate, gives the time per frame.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["wide_lanes"] = cascade.usesWideLanes() ? 1.0 : 0.0;
}

void runSerial (benchmark::State& state, int count)
{
    Sections sections (count);
    float* channels[] { sections.noise.pointers[0], sections.noise.pointers[1] };

    for (auto _ : state)
    {
        // Each filter runs the whole block before the next one starts.
        for (auto& filter : sections.filters)
            filter->process (channels, 2, cascadeBlock);

        benchmark::ClobberMemory();
    }

    state.counters["sections"] = count;
}

void runPlain (benchmark::State& state, int count)
{
    Sections sections (count);
    PlainBiquadLoop loop (sections.coefficients);
    float* channels[] { sections.noise.pointers[0], sections.noise.pointers[1] };

    for (auto _ : state)
    {
        loop.process (channels, cascadeBlock);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = count;
}

void runPlainSimd (benchmark::State& state, int count)
{
    Sections sections (count);
    PlainSimdCascade cascade (sections.coefficients);

    for (auto _ : state)
    {
        cascade.process (sections.noise.pointers[0], sections.noise.pointers[1], cascadeBlock);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = count;
}

[[maybe_unused]] const bool registered = []
{
    for (const auto count : { 1, 2, 4, 6, 8, 16, 60 })
    {
        const auto suffix = std::to_string (count);
        benchmark::RegisterBenchmark (("Bank/Cascade/" + suffix).c_str(), [count] (benchmark::State& s) { runCascade (s, count); });
        benchmark::RegisterBenchmark (("Bank/Serial/" + suffix).c_str(), [count] (benchmark::State& s) { runSerial (s, count); });

        benchmark::RegisterBenchmark (("PlainSimd/Cascade/" + suffix).c_str(), [count] (benchmark::State& s) { runPlainSimd (s, count); });

        // Both names run runPlain, so the plain loop appears beside both the cascade group and the
        // serial group.
        for (const auto* name : { "PlainLoop/Cascade/", "PlainLoop/Serial/" })
            benchmark::RegisterBenchmark ((name + suffix).c_str(), [count] (benchmark::State& s) { runPlain (s, count); });
    }

    // Six sections at each short block size, run once in the widest lane width and once in two
    // lanes.
    for (const auto blockSize : { 8, 16, 24, 32, 48, 64 })
    {
        const auto suffix = std::to_string (blockSize);
        benchmark::RegisterBenchmark (("Bank/CascadeShort/widest/" + suffix).c_str(),
                                      [blockSize] (benchmark::State& s) { runShortBlocks (s, blockSize, SectionCascade::Lanes::widest); });
        benchmark::RegisterBenchmark (("Bank/CascadeShort/twoLanes/" + suffix).c_str(),
                                      [blockSize] (benchmark::State& s) { runShortBlocks (s, blockSize, SectionCascade::Lanes::twoLanes); });
    }

    return true;
}();
} // namespace
