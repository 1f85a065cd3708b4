#pragma once

#include "dsp/filters/MixableEffectBase.h"

#include <cmath>
#include <complex>
#include <vector>

/** Independent measurement helpers for the filter tests: sine generation, amplitude estimation
    and magnitude evaluation written from the textbook formulas, never through the code under test. */
namespace FilterTestSupport
{
constexpr double pi = 3.14159265358979323846;

inline double toDecibels (double gain) { return 20.0 * std::log10 (gain); }

inline juce::dsp::ProcessSpec makeSpec (double rate, int blockSize, int channels)
{
    return { rate, (juce::uint32) blockSize, (juce::uint32) channels };
}

/** |b0 + b1 z^-1 + b2 z^-2| / |1 + a1 z^-1 + a2 z^-2| on the unit circle. */
inline double digitalMagnitude (double b0, double b1, double b2, double a1, double a2, double hz, double rate)
{
    const auto w = 2.0 * pi * hz / rate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return std::abs (b0 + b1 * z1 + b2 * z2) / std::abs (1.0 + a1 * z1 + a2 * z2);
}

/** The analog frequency at which a bilinear design prewarped at f0 shows its response at hz,
    normalised so that f0 maps to 1. */
inline double warpedFrequency (double hz, double f0, double rate)
{
    return std::tan (pi * hz / rate) / std::tan (pi * f0 / rate);
}

/** Runs a mono or stereo sine through a stage in blocks and measures the output amplitude of
    channel `channel` over the last `measureSeconds` (a least-squares fit at the known frequency). */
template <typename Stage>
double measureGain (Stage& stage, double hz, double rate, int numChannels = 1, int blockSize = 512,
                    double settleSeconds = 1.0, double measureSeconds = 1.0, int channel = 0)
{
    const auto settle = (int) (settleSeconds * rate);
    const auto measure = (int) (measureSeconds * rate);
    const auto total = settle + measure;

    std::vector<std::vector<float>> data ((size_t) numChannels, std::vector<float> ((size_t) blockSize));
    std::vector<float*> pointers;

    for (auto& c : data)
        pointers.push_back (c.data());

    double sumSin = 0.0, sumCos = 0.0;
    const auto w = 2.0 * pi * hz / rate;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);

        for (int i = 0; i < n; ++i)
            for (auto& c : data)
                c[(size_t) i] = (float) (0.5 * std::sin (w * (start + i)));

        stage.process (pointers.data(), numChannels, n);

        for (int i = 0; i < n; ++i)
        {
            const auto index = start + i;

            if (index >= settle)
            {
                const auto y = (double) data[(size_t) channel][(size_t) i];
                sumSin += y * std::sin (w * index);
                sumCos += y * std::cos (w * index);
            }
        }
    }

    const auto a = 2.0 * sumSin / measure, b = 2.0 * sumCos / measure;
    return std::sqrt (a * a + b * b) / 0.5;
}
} // namespace FilterTestSupport
