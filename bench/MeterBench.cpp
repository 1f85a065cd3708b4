#include "dsp/metering/LevelMeters.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <vector>

// One meter set (held peak, and each channel's peak and RMS) over stereo noise, alone: what a
// meter point of the chain costs per frame, without the rest of the block around it.

namespace
{
void meterSetOverNoise (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    juce::Random random (7);

    for (int i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        right[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
    }

    MeterSet meters;
    meters.setSampleRate (48000.0);
    const float* channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        meters.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (meters.getPeakHoldLevel());
        benchmark::ClobberMemory();
    }

    state.counters["ns_per_frame"] = benchmark::Counter ((double) blockSize * (double) state.iterations(),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (meterSetOverNoise)->Name ("Meters/StereoNoise")->Arg (512)->Arg (64);
