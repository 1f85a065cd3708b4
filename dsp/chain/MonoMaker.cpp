#include "dsp/chain/MonoMaker.h"

MonoMaker::MonoMaker()
{
    crossover.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
}

void MonoMaker::setFrequency (float hz)
{
    setEnabled (hz > lowestEnabledHz);

    // The crossover design needs a frequency strictly inside (0, Nyquist).
    const auto highest = (float) (getSampleRate() * 0.45);
    const auto cutoff = std::isfinite (hz) ? juce::jlimit (1.0f, highest, hz) : 1000.0f;
    crossover.setCutoffFrequency (cutoff);
}

void MonoMaker::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    const auto highest = (float) (spec.sampleRate * 0.45);

    if (crossover.getCutoffFrequency() > highest)
        crossover.setCutoffFrequency (highest);

    crossover.prepare (spec);
    preparedChannels = (int) spec.numChannels;
}

void MonoMaker::processEffect (juce::AudioBuffer<float>& buffer)
{
    // The crossover keeps state only for the prepared channels, and the stage works on a pair.
    if (buffer.getNumChannels() < 2 || preparedChannels < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();
    float check = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float lowLeft, highLeft, lowRight, highRight;
        crossover.processSample (0, left[i], lowLeft, highLeft);
        crossover.processSample (1, right[i], lowRight, highRight);

        const auto low = (lowLeft + lowRight) * 0.5f;
        left[i] = low + highLeft;
        right[i] = low + highRight;
        check += left[i] + right[i];
    }

    // A non-finite input would otherwise stay in the crossover's memories for good.
    if (! std::isfinite (check))
        crossover.reset();
    else
        crossover.snapToZero();
}
