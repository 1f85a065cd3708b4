#pragma once

#include "dsp/filters/BiquadFilter.h"

#include <array>

/** Widens or narrows the stereo image by boosting or cutting the side signal around 425 Hz,
    1600 Hz and 6750 Hz, by up to 8 dB at a width of +-100 %. A mono signal has no side, so it
    passes exactly; so does a mono buffer.
*/
class StereoEnhancer : public MixableEffectBase
{
public:
    static constexpr float maximumGainDecibels = 8.0f;

    StereoEnhancer();

    /** Width in percent, -100..100; recomputes the side filters only when their gain changes. */
    void setStereoWidth (float percent);

    float getWidth() const noexcept                                  { return width; }
    const BiquadFilter& getSideFilter (int index) const noexcept     { return sideFilters[(size_t) index]; }

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    float width = 0.0f;
    std::array<BiquadFilter, 3> sideFilters;

    JUCE_DECLARE_NON_COPYABLE (StereoEnhancer)
};
