#pragma once

#include "dsp/filters/MixableEffectBase.h"

/** Sums the two channels to mono below a crossover frequency and leaves them stereo above it.

    A Linkwitz-Riley crossover splits each channel; the two low parts are averaged and added back
    to each channel's own high part, so the mid signal keeps its magnitude at every frequency and
    only the side below the crossover is removed. A mono buffer passes unchanged.
*/
class MonoMaker : public MixableEffectBase
{
public:
    MonoMaker();

    /** Enables the stage for frequencies above 20 Hz and moves the crossover there. */
    void setFrequency (float hz);

    float getCrossoverFrequency() const noexcept    { return crossover.getCutoffFrequency(); }

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    static constexpr float lowestEnabledHz = 20.0f;

    juce::dsp::LinkwitzRileyFilter<float> crossover;
    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (MonoMaker)
};
