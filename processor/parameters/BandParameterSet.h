#pragma once

#include "dsp/band/FilterTypes.h"
#include "processor/music/ScaleModel.h"
#include "processor/parameters/ParameterSpec.h"

/** The thirty parameter descriptions of one band: eighteen band parameters, then the twelve
    note toggles (pitch class 0, C, first). Descriptions only: EffectBinding.cpp connects each
    one's change callback to the signal chain.
*/
class BandParameterSet
{
public:
    static constexpr int numNoteToggles = ScaleModel::numPitchClasses;
    static constexpr int numParameters = 30;

    explicit BandParameterSet (int bandIndex);

    juce::Array<ParameterSpec>& getNoteParameters() noexcept { return noteParameters; }

    /** The note names, pitch class 0 first; they are also the toggles' host names. */
    static const juce::StringArray& getNoteNames();

    /** The nine filter-mode names, "Low Cut" first. */
    static const juce::StringArray& getFilterModeNames();

    /** The default frequency of a band: 20 * 1000^((band + 1) / 7), in single precision. */
    static float getDefaultFrequency (int bandIndex);

    /** The default filter mode: magic low shelf on the first band, magic high shelf on the
        last, harmonic peak on the others. */
    static int getDefaultFilterMode (int bandIndex);

    const int bandIndex;

    ParameterSpec power, qFactor, gain, mix, nodeCenter, windowQ, windowWidth, dynamic, threshold,
                  attack, release, autoFlip, inOutScale, dynamicRatio, stereoMode, centerOffset,
                  filterMode, filterOrder;

    juce::Array<ParameterSpec> noteParameters;
    juce::Array<ParameterSpec*> parameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandParameterSet)
};
