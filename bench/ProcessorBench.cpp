/*
 * Times the whole processor's processBlock under a set of parameter setups and places each result
 * beside a plain filter reference that runs afterwards for the same number of blocks. Most cases
 * go through runCase: it builds a Rig, applies a Setup and warms up. It then times only
 * processBlock on each iteration, while the noise refill and any PerBlock parameter changes stay
 * outside the timed span. Once timing ends, the case's exact coefficients or a section count from
 * countActiveSections decide which reference runs. The 192 kHz and memory cases keep their own
 * loops.
 */
#include "bench/PlainBiquadLoop.h"
#include "bench/PlainSimdCascade.h"
#include "bench/ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// Whole processBlock of the processor per stereo frame at 48 kHz, each case next to a plain
// direct-form biquad loop over as many sections as the chain really runs (the six-bell cases: over
// the very sections of the six bells, and also the plain two-lane SIMD cascade of them: simd_ns_per_frame,
// simd_ratio), timed in the same benchmark. Counters: ns_per_frame, plain_ns_per_frame, ratio, worst_block_us, budget_share
// (the worst block over the block's real-time length) and cpu_share (mean cost over real time).

namespace
{
using namespace ZelvarBench;
using Clock = std::chrono::steady_clock;

/** Sections that really filter: enabled, in range and not flat; the dynamic paths add a detector
    and a dynamic section per note or band; cuts count one section per two orders. */
int countActiveSections (const Effect& effect)
{
    int sections = 0;

    for (int b = 0; b < Effect::numBands; ++b)
    {
        const auto& bank = effect.getBank (b);

        if (! bank.isEnabled())
            continue;

        // A bank counts as dynamic only when its dynamic switch is on and its mode sits at or
        // above lowShelf in FilterMode's order; below that, the switch does not change the count.
        const auto dynamic = bank.isDynamic() && bank.getFilterMode() >= FilterMode::lowShelf;

        // Harmonic modes add sections per note that is enabled and inside the processed range: two
        // per note when dynamic, otherwise one, or none when that note's peak is flat.
        for (int n = 0; n < FilterBank::numGridNotes; ++n)
            if (bank.isNoteEnabled (n) && bank.isNoteInProcessedRange (n)
                && FilterMode::isHarmonic (bank.getFilterMode()))
                sections += dynamic ? 2 : (bank.getNotePeak (n).isIdentity() ? 0 : 1);

        switch (bank.getFilterMode())
        {
            case FilterMode::lowCut:
            // Cuts round up: order 4 gives (4 + 1) / 2 = 2 sections, and order 5 gives 3.
            case FilterMode::highCut:      sections += (bank.getFilterOrder() + 1) / 2; break;
            case FilterMode::peak:         sections += dynamic ? 2 : 1; break;
            case FilterMode::lowShelf:
            case FilterMode::magicLowShelf:
            case FilterMode::highShelf:
            case FilterMode::magicHighShelf: sections += dynamic ? 3 : 2; break;
            default: break;
        }
    }

    if (effect.getMonoMaker().isEnabled())
        sections += 2;

    if (effect.getStereoEnhancer().getWidth() != 0.0f)
        sections += 3;

    return sections;
}

/** The reference: a cascade of stereo direct-form I biquads in double precision. */
double timePlainLoop (int sections, int blockSize, int64_t blocks)
{
    // With nothing to run, the reference costs zero, and runCase then reports a ratio of zero.
    if (sections <= 0)
        return 0.0;

    struct Section { double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {}; };
    std::vector<Section> cascade ((size_t) sections);
    // One fixed section is used for every stage. Its poles sit at radius √0.91 ≈ 0.95, so the
    // recursion stays bounded. Its gain at DC is (1.05 − 1.9 + 0.86) / (1 − 1.9 + 0.91) = 1.
    const double b0 = 1.05, b1 = -1.9, b2 = 0.86, a1 = -1.9, a2 = 0.91;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    // The fill below gives the same values as timePlainCascade's fill from the same seed, since
    // 0.5x − 0.25 equals 0.25 (2x − 1).
    juce::Random random (5);

    // The noise is written only once. Each later block filters the previous block's output in
    // place, and the section state carries over from block to block.
    for (int i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = random.nextFloat() * 0.5f - 0.25f;
        right[(size_t) i] = random.nextFloat() * 0.5f - 0.25f;
    }

    // One clock span covers all the blocks, whereas timePlainCascade times each block apart from
    // its refill.
    const auto start = Clock::now();

    for (int64_t block = 0; block < blocks; ++block)
    {
        // The loops run section outermost, then channel, then sample, the same order as
        // PlainBiquadLoop, so every section walks the whole block once per channel.
        for (auto& s : cascade)
        {
            float* channels[] = { left.data(), right.data() };

            for (int c = 0; c < 2; ++c)
            {
                auto* data = channels[c];

                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = data[i];
                    const double y = b0 * x + b1 * s.x1[c] + b2 * s.x2[c] - a1 * s.y1[c] - a2 * s.y2[c];
                    s.x2[c] = s.x1[c];
                    s.x1[c] = x;
                    s.y2[c] = s.y1[c];
                    s.y1[c] = y;
                    data[i] = (float) y;
                }
            }
        }

        // Marks the buffers as used so the compiler keeps the filtering work.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
}

/** The reference for cases whose sections are known: PlainBiquadLoop (or the plain two-lane SIMD
    cascade) over their coefficients. */
template <typename Reference>
double timePlainCascade (const std::vector<BiquadFilter::Coefficients>& sections, int blockSize, int64_t blocks)
{
    // Built from the very coefficients the case supplies; its filter state persists across all
    // blocks.
    Reference loop (sections);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* channels[] = { left.data(), right.data() };
    juce::Random random (5);
    double total = 0.0;

    // Fresh noise is written before each block, outside the timed span, so only process is
    // counted.
    for (int64_t block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
            right[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        }

        const auto start = Clock::now();

        // The two references take different process signatures, and the branch is chosen at
        // compile time.
        if constexpr (std::is_same_v<Reference, PlainSimdCascade>)
            loop.process (left.data(), right.data(), blockSize);
        else
            loop.process (channels, blockSize);

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        total += std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    }

    return total;
}

using Setup = std::function<void (Rig&)>;
using PerBlock = std::function<void (Rig&, int64_t block)>;
using ReferenceSections = std::function<std::vector<BiquadFilter::Coefficients> (const Effect&)>;

// On each timed block, fill and perBlock run first and untimed, then processBlock runs alone
// inside the clock pair. perBlock receives blocks before it is incremented, so the first timed
// block sees 0.
void runCase (benchmark::State& state, int blockSize, const Setup& setup, const PerBlock& perBlock,
              const ReferenceSections& referenceSections = nullptr)
{
    Rig rig (blockSize);
    setup (rig);

    // Past every fade-in (35 ms) before timing, however short the blocks.
    rig.run (std::max (30, (int) std::ceil (0.1 * benchRate / blockSize)));

    // The warm-up just before this ran max(30, ceil(4800 / blockSize)) blocks: 30 at 512 samples,
    // 75 at 64 and 4800 at 1.
    double totalNs = 0.0, worstNs = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        rig.fill();

        if (perBlock != nullptr)
            perBlock (rig, blocks);

        const auto start = Clock::now();
        rig.processor->processBlock (rig.buffer, rig.midi);
        const auto elapsed = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

        // Every registration uses UseManualTime, so the reported time is the sum of these
        // per-block times and not the loop's wall time.
        state.SetIterationTime (elapsed * 1.0e-9);
        totalNs += elapsed;
        worstNs = std::max (worstNs, elapsed);
        ++blocks;
    }

    const auto& effect = rig.processor->getEffect();
    // The reference is picked after timing, from the effect's settled state: exact coefficients
    // when the case supplies them, otherwise a count of active sections for the synthetic loop.
    const auto reference = referenceSections != nullptr ? referenceSections (effect) : std::vector<BiquadFilter::Coefficients>();
    const auto sections = reference.empty() ? countActiveSections (effect) : (int) reference.size();
    const auto frames = (double) blocks * blockSize;
    // The reference runs as many blocks of the same size as were timed, so the two totals compare
    // directly.
    const auto plainNs = reference.empty() ? timePlainLoop (sections, blockSize, blocks)
                                           : timePlainCascade<PlainBiquadLoop> (reference, blockSize, blocks);
    // The real-time length of one block at benchRate: 512 / 48000 s ≈ 10.67 ms, and 64 samples ≈
    // 1.33 ms.
    const auto blockRealTimeNs = blockSize / benchRate * 1.0e9;

    state.counters["sections"] = sections;
    state.counters["ns_per_frame"] = totalNs / frames;
    state.counters["plain_ns_per_frame"] = plainNs / frames;
    // A ratio above 1 means the processor took longer than the reference.
    state.counters["ratio"] = plainNs > 0.0 ? totalNs / plainNs : 0.0;
    if (! reference.empty())
    {
        // Only cases with known sections get the SIMD reference, run over the same block count.
        const auto simdNs = timePlainCascade<PlainSimdCascade> (reference, blockSize, blocks);
        state.counters["simd_ns_per_frame"] = simdNs / frames;
        state.counters["simd_ratio"] = simdNs > 0.0 ? totalNs / simdNs : 0.0;
    }

    state.counters["worst_block_us"] = worstNs * 1.0e-3;
    // A budget_share of 0.1 at 512 samples means the worst block took about 1.07 ms of its 10.67
    // ms.
    state.counters["budget_share"] = worstNs / blockRealTimeNs;
    state.counters["cpu_share"] = totalNs / ((double) blocks * blockRealTimeNs);
}

void typicalMix (Rig& rig)
{
    struct Band { float mode, frequency, gain; };
    // The modes are raw filter_mode_ values, and the array holds one entry for each band the loop
    // visits.
    const Band bands[] { { 2, 90, 4 }, { 6, 300, -6 }, { 7, 1000, 6 }, { 6, 3000, 3 }, { 8, 5000, -6 }, { 4, 10000, 6 } };

    for (int b = 0; b < Effect::numBands; ++b)
    {
        rig.set (bandId ("power_", b), 1.0f);
        rig.set (bandId ("filter_mode_", b), bands[b].mode);
        rig.set (bandId ("node_center_", b), bands[b].frequency);
        rig.set (bandId ("gain_", b), bands[b].gain);
    }

    rig.set ("in_limiter", 1.0f);
    rig.set ("out_limiter", 1.0f);
    rig.set ("mono_freq", 120.0f);
    rig.set ("stereo_enhance", 30.0f);
}

// This is read after the warm-up and timing, so these are the coefficients the peak sections
// settled at.
std::vector<BiquadFilter::Coefficients> sixBellSections (const Effect& effect)
{
    std::vector<BiquadFilter::Coefficients> sections;

    for (int b = 0; b < Effect::numBands; ++b)
        sections.push_back (effect.getBank (b).getPeakSection().getCoefficients());

    return sections;
}

void Processor_SixBells (benchmark::State& state)
{
    // Passing sixBellSections makes runCase time both plain references over these exact
    // coefficients.
    runCase (state, (int) state.range (0), sixBells, nullptr, sixBellSections);
}

/** Where band b's bell is at block k of the sweep: its static frequency, moved by up to an octave
    either way and back every 64 blocks. */
float sweptFrequency (int band, int64_t block)
{
    const float frequencies[] { 100.0f, 300.0f, 1000.0f, 3000.0f, 6000.0f, 10000.0f };
    // Offsetting the phase by the band index in radians keeps the bands out of step. For band 0,
    // block 0 gives sin 0 = 0 and 100 Hz, block 16 gives sin(π/2) = 1 and 200 Hz, and block 48
    // gives 50 Hz.
    return frequencies[band] * std::pow (2.0f, std::sin (2.0f * juce::MathConstants<float>::pi * (float) (block % 64) / 64.0f + (float) band));
}

/** The floor for six bells that move every block: six RBJ bells (+6 dB, Q 1) designed anew per
    block with std::sin and std::cos, then the plain two-lane SIMD cascade over the block. */
double timeRedesignedSimdCascade (int blockSize, int64_t blocks)
{
    // The default coefficients only size the cascade; every section is designed anew before the
    // first process.
    std::vector<BiquadFilter::Coefficients> designs ((size_t) Effect::numBands);
    PlainSimdCascade cascade (designs);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    juce::Random random (5);
    double total = 0.0;
    // The peak amplitude is A = 10^(6/40) ≈ 1.41 for +6 dB; with Q 1, alpha below is sin(w0) / 2.
    const auto A = std::pow (10.0, 6.0 / 40.0);

    for (int64_t block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
            right[(size_t) i] = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
        }

        // The clock covers the design step as well as the filtering, so the floor includes the
        // per-block coefficient cost.
        const auto start = Clock::now();

        for (int b = 0; b < Effect::numBands; ++b)
        {
            const auto w0 = 2.0 * juce::MathConstants<double>::pi * (double) sweptFrequency (b, block) / benchRate;
            const auto alpha = std::sin (w0) / 2.0;
            const auto cosW0 = std::cos (w0);
            // Every coefficient is divided by a0, giving the normalised b0, b1, b2, a1, a2 in the
            // order setCoefficients takes.
            const auto a0 = 1.0 + alpha / A;
            cascade.setCoefficients ((size_t) b, { (1.0 + alpha * A) / a0, -2.0 * cosW0 / a0, (1.0 - alpha * A) / a0,
                                                   -2.0 * cosW0 / a0, (1.0 - alpha / A) / a0 });
        }

        cascade.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        total += std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    }

    return total;
}

void Processor_SixBellsSwept (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    int64_t blocks = 0;

    // The per-block callback sweeps each bell and records how many blocks were timed, a count that
    // runCase does not return.
    runCase (state, blockSize, sixBells, [&blocks] (Rig& r, int64_t block)
    {
        for (int b = 0; b < Effect::numBands; ++b)
            r.set (bandId ("node_center_", b), sweptFrequency (b, block));

        // The count is block + 1 because the callback's block index starts at 0.
        blocks = block + 1;
    });

    // This runs after runCase, so the reference covers the same number of blocks and ns_per_frame
    // is already set for the ratio below.
    const auto referencePerFrame = timeRedesignedSimdCascade (blockSize, blocks) / ((double) blocks * blockSize);
    state.counters["redesigned_simd_ns_per_frame"] = referencePerFrame;
    state.counters["redesigned_simd_ratio"] = referencePerFrame > 0.0 ? state.counters["ns_per_frame"].value / referencePerFrame : 0.0;
}

/** Six dynamic "Harmonic Peak" bands at +6 dB over their default windows, at the frequencies of
    the six bells: the static twin of the swept case below. */
void harmonicDynamicBands (Rig& rig)
{
    const float frequencies[] { 100.0f, 300.0f, 1000.0f, 3000.0f, 6000.0f, 10000.0f };

    for (int b = 0; b < Effect::numBands; ++b)
    {
        rig.set (bandId ("power_", b), 1.0f);
        rig.set (bandId ("filter_mode_", b), (float) FilterMode::harmonicPeak);
        rig.set (bandId ("node_center_", b), frequencies[b]);
        rig.set (bandId ("gain_", b), 6.0f);
        rig.set (bandId ("dynamic_", b), 1.0f);
        rig.set (bandId ("threshold_", b), -30.0f);
    }
}

void Processor_HarmonicDynamic (benchmark::State& state)
{
    // With no reference sections, the synthetic loop runs over the count from countActiveSections.
    runCase (state, (int) state.range (0), harmonicDynamicBands, nullptr);
}

/** The same six bands with every band's frequency moved every block, as the bells are swept. */
void Processor_HarmonicDynamicSwept (benchmark::State& state)
{
    runCase (state, (int) state.range (0), harmonicDynamicBands, [] (Rig& r, int64_t block)
    {
        for (int b = 0; b < Effect::numBands; ++b)
            r.set (bandId ("node_center_", b), sweptFrequency (b, block));
    });
}

void Processor_Bypassed (benchmark::State& state)
{
    // The block size is fixed at 512, and only the bypass parameter is set.
    runCase (state, 512, [] (Rig& r) { r.set ("int_bypass", 1.0f); }, nullptr);
}

void Processor_Defaults (benchmark::State& state)
{
    // The parameters stay as the processor was constructed.
    runCase (state, (int) state.range (0), [] (Rig&) {}, nullptr);
}

void Processor_TypicalMix (benchmark::State& state)
{
    runCase (state, 512, typicalMix, nullptr);
}

void Processor_WorstStatic (benchmark::State& state)
{
    runCase (state, 512, [] (Rig& r) { harmonicPlusMinusBands (r, false); }, nullptr);
}

void Processor_WorstDynamic (benchmark::State& state)
{
    // Registered with block sizes of 512, 64 and 1; at 1 sample the warm-up alone is 4800 blocks.
    runCase (state, (int) state.range (0), [] (Rig& r) { harmonicPlusMinusBands (r, true); }, nullptr);
}

/** The worst dynamic case at 192 kHz over ten seconds of audio: how many blocks took longer
    than their own length (over_budget_blocks) besides the usual counters. */
void Processor_WorstDynamicAt192k (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    const auto blockSize = (int) state.range (0);
    // This case has its own loop instead of runCase, whose real-time block length assumes
    // benchRate.
    Rig rig (blockSize, rate);
    harmonicPlusMinusBands (rig, true);
    // The warm-up here is max(30, ceil(19200 / 512)) = 38 blocks.
    rig.run (std::max (30, (int) std::ceil (0.1 * rate / blockSize)));

    // 512 samples at 192 kHz last about 2.67 ms, and any block that takes longer counts in
    // over_budget_blocks.
    const auto blockRealTimeNs = blockSize / rate * 1.0e9;
    double totalNs = 0.0, worstNs = 0.0;
    int64_t blocks = 0, overBudget = 0;

    for (auto _ : state)
    {
        rig.fill();

        const auto start = Clock::now();
        rig.processor->processBlock (rig.buffer, rig.midi);
        const auto elapsed = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

        state.SetIterationTime (elapsed * 1.0e-9);
        totalNs += elapsed;
        worstNs = std::max (worstNs, elapsed);
        overBudget += elapsed > blockRealTimeNs ? 1 : 0;
        ++blocks;
    }

    state.counters["ns_per_frame"] = totalNs / ((double) blocks * blockSize);
    state.counters["worst_block_us"] = worstNs * 1.0e-3;
    state.counters["budget_share"] = worstNs / blockRealTimeNs;
    state.counters["cpu_share"] = totalNs / ((double) blocks * blockRealTimeNs);
    state.counters["over_budget_blocks"] = (double) overBudget;
    // With the registered 3750 iterations of 512 samples, this comes to 10 s.
    state.counters["seconds_of_audio"] = (double) blocks * blockSize / rate;
}

void Processor_DynamicPeakAndShelves (benchmark::State& state)
{
    runCase (state, 512, [] (Rig& r)
    {
        // These are raw filter_mode_ values; the frequencies stay at their defaults.
        const float modes[] { 2, 3, 4, 5, 6, 6 };

        for (int b = 0; b < Effect::numBands; ++b)
        {
            r.set (bandId ("power_", b), 1.0f);
            r.set (bandId ("filter_mode_", b), modes[b]);
            r.set (bandId ("gain_", b), b % 2 == 0 ? 6.0f : -6.0f);
            r.set (bandId ("dynamic_", b), 1.0f);
            r.set (bandId ("threshold_", b), -30.0f);
        }
    }, nullptr);
}

void Processor_FrequenciesAutomated (benchmark::State& state)
{
    runCase (state, 512, [] (Rig& r) { harmonicPlusMinusBands (r, false); }, [] (Rig& r, int64_t block)
    {
        for (int b = 0; b < Effect::numBands; ++b)
            r.set (bandId ("node_center_", b), 150.0f * std::pow (2.0f, (float) b) * (1.0f + 0.1f * (float) (block % 5)));
    });
}

void Processor_PresetBurst (benchmark::State& state)
{
    runCase (state, 64, [] (Rig& r) { harmonicPlusMinusBands (r, false); }, [] (Rig& r, int64_t block)
    {
        auto& manager = r.processor->getParameterManager();
        const auto& ids = manager.getParameterIds();

        for (int i = 0; i < ids.size(); ++i)
        {
            // base runs from 0.25 to 0.745 in steps of 0.005. Index 1 gives (37 % 100) = 37, so
            // 0.435 on even blocks and 0.565 on odd ones, which means every parameter moves on
            // every block.
            const auto base = 0.25f + 0.5f * (float) ((i * 37) % 100) / 100.0f;
            manager.setParameterValueNormalised (ids[i], block % 2 == 0 ? base : 1.0f - base, false);
        }
    });
}

void Processor_Memory (benchmark::State& state)
{
    // mallinfo2 is glibc's; uordblks is the number of heap bytes in use, read before and after
    // each step.
    const auto before = mallinfo2().uordblks;
    auto effect = std::make_unique<Effect>();
    const auto constructed = mallinfo2().uordblks;
    effect->prepare ({ benchRate, 512, 2 });
    const auto prepared = mallinfo2().uordblks;

    // The loop only keeps the object alive; the counters are the result.
    for (auto _ : state)
        benchmark::DoNotOptimize (effect.get());

    state.counters["sizeof_effect_kB"] = (double) sizeof (Effect) / 1024.0;
    state.counters["heap_constructed_kB"] = (double) (constructed - before) / 1024.0;
    // This is measured from before construction, so it includes the heap taken by construction.
    state.counters["heap_prepared_kB"] = (double) (prepared - before) / 1024.0;
    state.counters["sizeof_processor_kB"] = (double) sizeof (ZelvarEQAudioProcessor) / 1024.0;
}
} // namespace

// Each Arg becomes state.range(0), the block size; cases registered without Arg fix their own.
BENCHMARK (Processor_Bypassed)->UseManualTime()->MinTime (0.5);
BENCHMARK (Processor_Defaults)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Processor_SixBells)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Processor_SixBellsSwept)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Processor_HarmonicDynamic)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Processor_HarmonicDynamicSwept)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Processor_TypicalMix)->UseManualTime()->MinTime (0.5);
BENCHMARK (Processor_WorstStatic)->UseManualTime()->MinTime (0.5);
BENCHMARK (Processor_WorstDynamic)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64)->Arg (1);
// 3750 iterations of 512 samples at 192 kHz make ten seconds of audio.
BENCHMARK (Processor_WorstDynamicAt192k)->UseManualTime()->Iterations (192000 * 10 / 512)->Arg (512);
BENCHMARK (Processor_DynamicPeakAndShelves)->UseManualTime()->MinTime (0.5);
BENCHMARK (Processor_FrequenciesAutomated)->UseManualTime()->MinTime (0.5);
BENCHMARK (Processor_PresetBurst)->UseManualTime()->MinTime (0.5);
// One iteration is enough, because the counters are measured outside the loop.
BENCHMARK (Processor_Memory)->Iterations (1);
