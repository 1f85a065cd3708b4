#pragma once

#include "processor/music/ScaleModel.h"
#include "processor/parameters/ParameterSpec.h"

class Effect;

/** The thirty parameter descriptions of one band: eighteen band parameters, then the twelve
    note toggles (pitch class 0, C, first). Each callback reaches the band's setter of the
    signal chain.
*/
class BandParameterSet
{
public:
    static constexpr int numNoteToggles = ScaleModel::numPitchClasses;
    static constexpr int numParameters = 30;

    BandParameterSet (int bandIndex, Effect& effect);

    juce::Array<ParameterSpec>& getNoteParameters() noexcept { return noteParameters; }

    /** The note names, pitch class 0 first; they are also the toggles' host names. */
    static const juce::StringArray& getNoteNames();

    /** The nine filter-mode names, "Low Cut" first. */
    static const juce::StringArray& getFilterModeNames();

    /** The default frequency of a band: 20 * 1000^((band + 1) / 7), in single precision. */
    static float getDefaultFrequency (int bandIndex);

    ParameterSpec power, qFactor, gain, mix, nodeCenter, windowQ, windowWidth, dynamic, threshold,
                  attack, release, autoFlip, inOutScale, dynamicRatio, stereoMode, centerOffset,
                  filterMode, filterOrder;

    juce::Array<ParameterSpec> noteParameters;
    juce::Array<ParameterSpec*> parameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandParameterSet)
};
