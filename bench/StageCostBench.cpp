#include "bench/BenchSupport.h"
#include "bench/ProcessorRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#if defined (__x86_64__) || defined (__i386__)
 #include <x86intrin.h>
#endif

// Where processBlock's time goes, per stereo frame at 48 kHz: at the defaults, with six bells and
// in the worst dynamic case (six dynamic Harmonic Peak +/- bands over 5-octave windows),
// in 512- and 64-sample blocks. The chain tells a watcher as each of its stages ends, so every
// stage is timed in place, on the real chain and the real signal (by the time-stamp counter, far cheaper to
// read than the system clock); the processor's own work is
// the time before the chain starts and after it ends. Each block is run once watched and once
// not, so the table also gives the whole block without the watcher's clock reads. The table is
// printed after the run.

namespace
{
using Clock = std::chrono::steady_clock;
using namespace ZelvarBench;

constexpr int beforeChainRow = ChainStage::numStages;
constexpr int afterChainRow = ChainStage::numStages + 1;
constexpr int numRows = ChainStage::numStages + 2;

const char* rowName (int row)
{
    switch (row)
    {
        case ChainStage::blockStart:            return "(the chain starts a block)";
        case ChainStage::bandConfiguration:     return "band configuration";
        case ChainStage::sidechainHandOff:      return "sidechain hand-off to the banks";
        case ChainStage::inputGain:             return "input gain";
        case ChainStage::inputLimiter:          return "input limiter";
        case ChainStage::nonFiniteScan:         return "non-finite scan";
        case ChainStage::inputMeters:           return "input meters";
        case ChainStage::inputTap:              return "input analyser tap";
        case ChainStage::bandCascade:           return "bands' settled sections (one cascade)";
        case ChainStage::monoMaker:             return "mono maker";
        case ChainStage::stereoEnhancer:        return "stereo enhancer";
        case ChainStage::outputGain:            return "output gain";
        case ChainStage::outputLimiter:         return "output limiter";
        case ChainStage::outputMeters:          return "output meters";
        case ChainStage::outputTap:             return "output analyser tap";
        case beforeChainRow:                    return "processor before the chain (copies, parameters, key)";
        case afterChainRow:                     return "processor after the chain";
        default:                                break;
    }

    static const std::array<std::string, Effect::numBands> bands { "band 1", "band 2", "band 3", "band 4", "band 5", "band 6" };
    const auto band = row - ChainStage::firstBand;
    return band >= 0 && band < Effect::numBands ? bands[(size_t) band].c_str() : "?";
}

/** A tick count that costs far less to read than the system clock (the time-stamp counter on
    x86), turned into nanoseconds by timing it against the system clock. */
struct TickCounter
{
    static std::uint64_t read() noexcept
    {
       #if defined (__x86_64__) || defined (__i386__)
        return __rdtsc();
       #else
        return (std::uint64_t) Clock::now().time_since_epoch().count();
       #endif
    }

    static double nanosecondsPerTick()
    {
        const auto startTime = Clock::now();
        const auto startTicks = read();

        while (Clock::now() - startTime < std::chrono::milliseconds (50)) {}

        const auto ticks = (double) (read() - startTicks);
        return std::chrono::duration<double, std::nano> (Clock::now() - startTime).count() / std::max (1.0, ticks);
    }
};

/** Adds the ticks since the last mark to the stage that just ended. */
struct StageClock final : ChainStageObserver
{
    void startBlock() noexcept { last = TickCounter::read(); }

    void stageFinished (int stage) noexcept override
    {
        // The chain's start closes the processor's part before it.
        mark (stage == ChainStage::blockStart ? beforeChainRow : stage);
    }

    void endBlock() noexcept { mark (afterChainRow); }

    void mark (int row) noexcept
    {
        const auto now = TickCounter::read();
        ticks[(size_t) row] += (double) (now - last);
        ++marks[(size_t) row];
        last = now;
    }

    std::uint64_t last = 0;
    std::array<double, numRows> ticks {};
    std::array<double, numRows> marks {};
};

/** The ticks of one counter read, taken off every mark. */
double ticksPerRead()
{
    constexpr int reads = 200000;
    const auto start = TickCounter::read();
    auto last = start;

    for (int i = 0; i < reads; ++i)
        last = TickCounter::read();

    return (double) (last - start) / reads;
}

struct CaseFigures
{
    std::array<double, numRows> perFrame {};
    double watchedPerFrame = 0.0, unwatchedPerFrame = 0.0, readNanoseconds = 0.0;
};

std::map<std::string, CaseFigures>& results()
{
    static std::map<std::string, CaseFigures> figures;
    return figures;
}

void runStages (benchmark::State& state, const std::string& name, void (*setup) (Rig&))
{
    const auto blockSize = (int) state.range (0);
    Rig rig (blockSize);

    if (setup != nullptr)
        setup (rig);

    rig.run (30);

    StageClock clock;
    auto& effect = rig.processor->getEffect();
    double watchedTicks = 0.0, unwatchedNs = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        rig.fill();
        const auto start = Clock::now();
        rig.processor->processBlock (rig.buffer, rig.midi);
        const auto unwatched = std::chrono::duration<double, std::nano> (Clock::now() - start).count();

        rig.fill();
        effect.setStageObserver (&clock);
        clock.startBlock();
        const auto watchedStart = clock.last;
        rig.processor->processBlock (rig.buffer, rig.midi);
        clock.endBlock();
        effect.setStageObserver (nullptr);

        watchedTicks += (double) (clock.last - watchedStart);
        unwatchedNs += unwatched;
        state.SetIterationTime (unwatched * 1.0e-9);
        ++blocks;
    }

    const auto frames = (double) blocks * blockSize;
    const auto readTicks = ticksPerRead();
    const auto tickNs = TickCounter::nanosecondsPerTick();
    CaseFigures figures;

    for (int row = 0; row < numRows; ++row)
        figures.perFrame[(size_t) row] = std::max (0.0, clock.ticks[(size_t) row] - clock.marks[(size_t) row] * readTicks) * tickNs / frames;

    figures.watchedPerFrame = watchedTicks * tickNs / frames;
    figures.readNanoseconds = readTicks * tickNs;
    figures.unwatchedPerFrame = unwatchedNs / frames;
    results()[name + "/" + std::to_string (blockSize)] = figures;

    state.counters["ns_per_frame"] = figures.unwatchedPerFrame;
    state.counters["watched_ns_per_frame"] = figures.watchedPerFrame;
}

void Stages_Defaults (benchmark::State& state)  { runStages (state, "defaults", nullptr); }
void Stages_SixBells (benchmark::State& state)  { runStages (state, "six bells", sixBells); }
void Stages_WorstDynamic (benchmark::State& state) { runStages (state, "worst dynamic", [] (Rig& r) { harmonicPlusMinusBands (r, true); }); }
} // namespace

BENCHMARK (Stages_Defaults)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Stages_SixBells)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);
BENCHMARK (Stages_WorstDynamic)->UseManualTime()->MinTime (0.5)->Arg (512)->Arg (64);

void ZelvarBench::printStageCostTable()
{
    const auto& figures = results();

    if (figures.empty())
        return;

    std::printf ("\n%-54s", "stage of processBlock (ns per stereo frame, 48 kHz)");

    for (const auto& [name, _] : figures)
        std::printf (" %18s", name.c_str());

    std::printf ("\n");

    for (int row = 0; row < numRows; ++row)
    {
        if (row == ChainStage::blockStart)
            continue;

        std::printf ("%-54s", rowName (row));

        for (const auto& [name, figure] : figures)
            std::printf (" %18.2f", figure.perFrame[(size_t) row]);

        std::printf ("\n");
    }

    std::printf ("%-54s", "one read of the stage clock (ns, taken off each stage)");

    for (const auto& [name, figure] : figures)
        std::printf (" %18.2f", figure.readNanoseconds);

    std::printf ("\n%-54s", "whole block, watched (clock reads included)");

    for (const auto& [name, figure] : figures)
        std::printf (" %18.2f", figure.watchedPerFrame);

    std::printf ("\n%-54s", "whole block, not watched");

    for (const auto& [name, figure] : figures)
        std::printf (" %18.2f", figure.unwatchedPerFrame);

    std::printf ("\n");
}
