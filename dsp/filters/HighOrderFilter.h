#pragma once

#include "dsp/filters/BiquadFilter.h"

#include <array>

/** A Butterworth-style low-pass or high-pass of order 1 to 12: a cascade of up to six sections.

    The low-pass is made of magnitude-matched sections, the high-pass of bilinear ones. The
    user's Q shapes the resonance of the cascade through its first (highest-quality) section.

    A cascade switched off and faded out is not heard, so a new frequency, gain or Q only sets
    its fields then: its sections are designed when it is switched on again (or prepared). A
    new order rebuilds the cascade at once, as that also switches sections on or off.
*/
class HighOrderFilter : public MixableEffectBase
{
public:
    enum FilterType : int
    {
        lowPass = 0,
        highPass = 1
    };

    static constexpr int maxStages = 6;
    static constexpr int maxOrder = 2 * maxStages;
    static constexpr double butterworthQ = 0.7071067811865475;

    HighOrderFilter() = default;

    bool setEnabled (bool on) override;

    void setFrequency (float hz);
    void setGainDecibels (float decibels);
    void setQ (float newQ);

    /** Stores the order (kept within 0..12) and rebuilds the cascade when it changed. */
    void setOrder (int newOrder);

    /** Rebuilds the cascade from type, frequency, q, gainDb and order. */
    void updateStages();

    /** Clears the memories of all six stages. */
    void clearState() noexcept;

    /** Number of sections the current order needs. */
    int getNumActiveStages() const noexcept;

    /** Product of the magnitudes of the enabled stages. */
    double getMagnitudeForFrequency (float hz) const;

    int type = highPass;
    double frequency = 1000.0;
    double q = 0.7071;
    double gainDb = 0.0;
    int order = 1;
    std::array<BiquadFilter, maxStages> stages;

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    /** Stores one of the design values and rebuilds the cascade only when it really changed
        and is heard. */
    void setDesignValue (double& field, double value);

    bool stagesOutOfDate = false;
};
