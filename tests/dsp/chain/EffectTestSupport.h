#pragma once

#include "dsp/chain/Effect.h"

#include <algorithm>
#include <memory>
#include <vector>

// What the chain's tests share: a flat chain, a block of samples to run through it, and settling.

namespace EffectTestSupport
{
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 512;

/** A chain as the processor leaves it after its first block with flat settings: unity gains,
    limiters off, mono maker off, width 0 and every band switched off. */
inline std::unique_ptr<Effect> makeFlatEffect (int numChannels = 2, int maximumBlock = blockSize)
{
    auto effect = std::make_unique<Effect>();
    effect->prepare ({ rate, (juce::uint32) maximumBlock, (juce::uint32) numChannels });
    effect->setInputGain (0.0f);
    effect->setOutputGain (0.0f);
    effect->setInputLimiterEnabled (false);
    effect->setOutputLimiterEnabled (false);
    effect->setMonoFrequency (19.0f);
    effect->setStereoWidth (0.0f);
    effect->setEnabled (true);

    for (int band = 0; band < Effect::numBands; ++band)
        effect->setBandPower (false, band);

    return effect;
}

struct Block
{
    explicit Block (int numChannels, int numSamples = blockSize)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }

    int size() const { return (int) data.front().size(); }
    int channels() const { return (int) data.size(); }

    void process (Effect& effect) { effect.process (pointers.data(), channels(), size()); }

    /** Sample n of a sine per channel: amplitude, frequency and sign per channel. */
    void fillSine (long start, double hz, double amplitude, const std::vector<double>& signs)
    {
        for (size_t c = 0; c < data.size(); ++c)
            for (int i = 0; i < size(); ++i)
                data[c][(size_t) i] = (float) (signs[c] * amplitude * std::sin (2.0 * pi * hz * (double) (start + i) / rate));
    }

    void fillNoise (juce::Random& random, float amplitude = 1.0f)
    {
        for (auto& channel : data)
            for (auto& sample : channel)
                sample = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    }

    void fill (float value)
    {
        for (auto& channel : data)
            std::fill (channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

/** Runs silence until every 35 ms fade has finished. */
inline void settle (Effect& effect, int numChannels = 2)
{
    Block silence (numChannels);

    for (int i = 0; i < 12; ++i)
    {
        silence.fill (0.0f);
        silence.process (effect);
    }
}
} // namespace EffectTestSupport
