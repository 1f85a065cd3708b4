#include "dsp/filters/BiquadFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

// What one redesign costs when only the frequency moves, at a fixed Q and gain (+6 dB, Q 1, 48 kHz):
// "Design/Bell/<type>" sets a section of that type to the next of 64 frequencies an octave
// either way of 1 kHz per iteration, "Design/RbjBellWithSinCos" works the textbook RBJ bell out
// with std::sin and std::cos (the floor of the six-bells sweep).

namespace
{
constexpr double designRate = 48000.0;

std::array<double, 64> sweepFrequencies()
{
    std::array<double, 64> frequencies {};

    for (size_t k = 0; k < frequencies.size(); ++k)
        frequencies[k] = (double) (float) (1000.0 * std::pow (2.0, std::sin (6.283185307179586 * (double) k / 64.0)));

    return frequencies;
}

void Design_Bell (benchmark::State& state)
{
    BiquadFilter section;
    section.type = (int) state.range (0);
    section.q = 1.0;
    section.gainDb = 6.0;
    section.prepare ({ designRate, 64, 2 });

    const auto frequencies = sweepFrequencies();
    size_t k = 0;

    for (auto _ : state)
    {
        section.setFrequency (frequencies[k]);
        k = (k + 1) % frequencies.size();
        benchmark::DoNotOptimize (section.b0);
    }
}

void Design_RbjBellWithSinCos (benchmark::State& state)
{
    const auto frequencies = sweepFrequencies();
    const auto A = std::pow (10.0, 6.0 / 40.0);
    BiquadFilter::Coefficients c;
    size_t k = 0;

    for (auto _ : state)
    {
        const auto w0 = 2.0 * 3.141592653589793 * frequencies[k] / designRate;
        const auto alpha = std::sin (w0) / 2.0;
        const auto cosW0 = std::cos (w0);
        const auto a0 = 1.0 + alpha / A;
        c = { (1.0 + alpha * A) / a0, -2.0 * cosW0 / a0, (1.0 - alpha * A) / a0, -2.0 * cosW0 / a0, (1.0 - alpha / A) / a0 };
        k = (k + 1) % frequencies.size();
        benchmark::DoNotOptimize (c);
    }
}
} // namespace

BENCHMARK (Design_Bell)->ArgName ("type")->Arg (BiquadFilter::matchedPeak)->Arg (BiquadFilter::peak);
BENCHMARK (Design_RbjBellWithSinCos);
