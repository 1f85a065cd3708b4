#include "dsp/chain/Compressor.h"
#include "dsp/key/KeyDetector.h"
#include "dsp/key/StagedFft.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> noise (size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-amplitude, amplitude);
    std::vector<float> values (length);

    for (auto& value : values)
        value = sample (random);

    return values;
}

// One 64-sample stereo block through the detector, as the audio thread feeds it during a run;
// "worst_us" is the slowest single block after a warm-up, "over_100us" how many blocks took
// longer than 100 microseconds (scheduling noise of a busy machine included).
void keyDetectorBlock (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    constexpr int blockSize = 64;

    KeyDetector detector;
    detector.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    detector.reset();

    const auto signal = noise ((size_t) sampleRate * 4, 0.5f, 1);
    size_t position = 0;
    double worst = 0.0, slowBlocks = 0.0;
    long calls = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.size())
            position = 0;

        const float* channels[] { signal.data() + position, signal.data() + position };
        const auto start = std::chrono::steady_clock::now();
        detector.process (juce::dsp::AudioBlock<const float> (channels, 2, blockSize));
        const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        if (++calls > 1000)
        {
            worst = std::max (worst, elapsed);
            slowBlocks += elapsed > 100.0 ? 1.0 : 0.0;
        }

        position += blockSize;
    }

    state.counters["worst_us"] = worst;
    state.counters["over_100us"] = slowBlocks;
    state.counters["frames"] = detector.getFrameCount();
}

// The whole magnitude spectrum of one frame: the staged transform run to its end, against
// JUCE's transform of the same size done at once.
void stagedTransform (benchmark::State& state)
{
    StagedFft fft (14);
    const auto input = noise (16384, 1.0f, 2);

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), fft.getInput());
        fft.start();
        fft.advance (fft.getNumSteps());
        benchmark::DoNotOptimize (fft.getMagnitudes()[100]);
    }
}

void juceTransform (benchmark::State& state)
{
    juce::dsp::FFT fft (14);
    const auto input = noise (16384, 1.0f, 2);
    std::vector<float> work (2 * 16384);

    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), work.begin());
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work[100]);
    }
}

// One 64-sample stereo block of loud noise through a limiter.
void limiterBlock (benchmark::State& state)
{
    Compressor limiter;
    limiter.setAttack (0.0f);
    limiter.setRelease (10.0f);
    limiter.setKnee (0.0f);
    limiter.setLimiterMode (true);
    limiter.setThreshold (-0.1f);
    limiter.prepare ({ 48000.0, 64, 2 });

    const auto source = noise (64, 3.0f, 3);
    juce::AudioBuffer<float> buffer (2, 64);

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, source.data(), 64);
        buffer.copyFrom (1, 0, source.data(), 64);
        limiter.process (buffer.getArrayOfWritePointers(), 2, 64);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[63]);
    }
}
} // namespace

BENCHMARK (keyDetectorBlock)->Arg (44100)->Arg (48000)->Arg (96000);
BENCHMARK (stagedTransform);
BENCHMARK (juceTransform);
BENCHMARK (limiterBlock);
