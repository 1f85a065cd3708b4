#pragma once

#include "processor/PluginProcessor.h"
#include "dsp/band/BandConfiguration.h"

#include <cmath>
#include <memory>

// A processor prepared at 48 kHz (unless told otherwise) for one block size, fed a fresh block of noise before every
// block, and the settings the processor benchmarks share.

namespace ZelvarBench
{
constexpr double benchRate = 48000.0;

struct Rig
{
    explicit Rig (int blockSize, double rate = benchRate)
        : buffer (2, blockSize)
    {
        processor = std::make_unique<ZelvarEQAudioProcessor>();
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        run (4);
    }

    void set (const juce::String& id, float plain) { processor->getParameterManager().setParameterValue (id, plain, false); }

    void fill()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    }

    void run (int blocks)
    {
        for (int n = 0; n < blocks; ++n)
        {
            fill();
            processor->processBlock (buffer, midi);
        }
    }

    std::unique_ptr<ZelvarEQAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 3 };
};

inline juce::String bandId (const char* prefix, int band) { return juce::String (prefix) + juce::String (band); }

/** The Q percentage whose peak filter has the given Q, found by bisection on the band's own mapping. */
inline float qPercentForPeakQ (float filterQ)
{
    float low = 0.0f, high = 100.0f;

    for (int i = 0; i < 40; ++i)
    {
        const auto middle = 0.5f * (low + high);
        (mapQPercentToFilterQ (middle, FilterMode::peak) < filterQ ? low : high) = middle;
    }

    return 0.5f * (low + high);
}

/** Six peaking bands at +6 dB with a Q of 1, as a user would set six bells. */
inline void sixBells (Rig& rig)
{
    const float frequencies[] { 100.0f, 300.0f, 1000.0f, 3000.0f, 6000.0f, 10000.0f };

    for (int b = 0; b < Effect::numBands; ++b)
    {
        rig.set (bandId ("power_", b), 1.0f);
        rig.set (bandId ("filter_mode_", b), (float) FilterMode::peak);
        rig.set (bandId ("node_center_", b), frequencies[b]);
        rig.set (bandId ("gain_", b), 6.0f);
        rig.set (bandId ("q_fact_", b), qPercentForPeakQ (1.0f));
    }
}

/** Six Harmonic Peak bands alternately at +6 and -6 dB over 5-octave windows, optionally dynamic. */
inline void harmonicPlusMinusBands (Rig& rig, bool dynamic)
{
    for (int b = 0; b < Effect::numBands; ++b)
    {
        rig.set (bandId ("power_", b), 1.0f);
        rig.set (bandId ("filter_mode_", b), 8.0f);
        rig.set (bandId ("gain_", b), b % 2 == 0 ? 6.0f : -6.0f);
        rig.set (bandId ("window_width_", b), 5.0f);
        rig.set (bandId ("node_center_", b), 200.0f * std::pow (2.0f, (float) b));
        rig.set (bandId ("dynamic_", b), dynamic ? 1.0f : 0.0f);
        rig.set (bandId ("threshold_", b), -30.0f);
    }
}
} // namespace ZelvarBench
