#include "processor/parameters/BandParameterSet.h"

#include "dsp/chain/Effect.h"
#include "dsp/band/LogRange.h"
#include "processor/parameters/ParameterTexts.h"
#include "processor/state/StateDefaults.h"

#include <cmath>

namespace
{
void describe (ParameterSpec& spec, ParameterKind kind, const juce::String& idPrefix, const juce::String& namePrefix, int band)
{
    spec.kind = kind;
    spec.id = idPrefix + juce::String (band);
    spec.name = namePrefix + juce::String (band);
}

void describeBool (ParameterSpec& spec, const juce::String& idPrefix, const juce::String& namePrefix, int band, bool defaultOn)
{
    describe (spec, ParameterKind::boolean, idPrefix, namePrefix, band);
    spec.defaultValue = defaultOn ? 1.0f : 0.0f;
}

void describeFloat (ParameterSpec& spec, const juce::String& idPrefix, const juce::String& namePrefix, int band,
                    juce::NormalisableRange<float> range, float defaultValue)
{
    describe (spec, ParameterKind::floating, idPrefix, namePrefix, band);
    spec.range = range;
    spec.defaultValue = defaultValue;
}

juce::NormalisableRange<float> rangeWithCentre (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> range (start, end, interval);
    range.setSkewForCentre (centre);
    return range;
}
} // namespace

const juce::StringArray& BandParameterSet::getNoteNames()
{
    static const juce::StringArray names { "C", "C#/Db", "D", "D#/Eb", "E", "F",
                                           "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B" };
    return names;
}

const juce::StringArray& BandParameterSet::getFilterModeNames()
{
    static const juce::StringArray names { "Low Cut", "High Cut", "Low Shelf", "Magic Low Shelf", "High Shelf",
                                           "Magic High Shelf", "Peak", "Harmonic Peak", "Harmonic Peak +/-" };
    return names;
}

float BandParameterSet::getDefaultFrequency (int bandIndex)
{
    return 20.0f * std::pow (1000.0f, static_cast<float> (bandIndex + 1) / 7.0f);
}

BandParameterSet::BandParameterSet (int b, Effect& effect)
{
    using namespace ParameterTexts;

    describeBool (power, "power_", "Power ", b, true);
    power.onChange = [&effect, b] (float v) { effect.setBandPower (v > 0.5f, b); };

    describeFloat (qFactor, "q_fact_", "Q ", b, { 0.0f, 100.0f, 0.001f }, 50.0f);
    qFactor.valueToText = [] (float v) { return oneDecimal (v); };
    qFactor.onChange = [&effect, b] (float v) { effect.setBandQ (v, b); };

    describeFloat (gain, "gain_", "Gain ", b, rangeWithCentre (-18.0f, 18.0f, 0.1f, 0.0f), 0.0f);
    gain.label = "dB";
    gain.valueToText = [] (float v) { return withSign (v) + "dB"; };
    gain.onChange = [&effect, b] (float v) { effect.setBandGain (v, b); };

    describeFloat (mix, "mix_", "Mix ", b, { 0.0f, 100.0f, 1.0f }, 100.0f);
    mix.label = "%";
    mix.valueToText = [] (float v) { return oneDecimal (v) + "%"; };
    mix.onChange = [&effect, b] (float v) { effect.setBandMix (v, b); };

    describe (nodeCenter, ParameterKind::floating, "node_center_", "Band Frequency", b);
    nodeCenter.range = makeLogRange (20.0f, 20000.0f, 0.0f, 1.0f);
    nodeCenter.defaultValue = getDefaultFrequency (b);
    nodeCenter.valueToText = [] (float v) { return frequency (v); };
    nodeCenter.textToValue = [] (const juce::String& text) { return parseFrequency (text); };
    nodeCenter.onChange = [&effect, b] (float v) { effect.setBandFrequency (v, b); };

    describeFloat (windowQ, "window_q_", "Window Q ", b, { 0.0f, 2.0f, 0.01f }, 1.0f);
    windowQ.valueToText = [] (float v) { return oneDecimal (v); };
    windowQ.onChange = [&effect, b] (float v) { effect.setBandWindowQ (v, b); };

    describeFloat (windowWidth, "window_width_", "Window Width ", b, { 0.5f, 5.0f, 0.1f }, 2.0f);
    windowWidth.label = " Oct";
    windowWidth.valueToText = [] (float v) { return oneDecimal (v) + " Oct"; };
    windowWidth.onChange = [&effect, b] (float v) { effect.setBandWindowWidth (v, b); };

    describeBool (dynamic, "dynamic_", "Dynamic ", b, false);
    dynamic.onChange = [&effect, b] (float v) { effect.setBandDynamic (v > 0.5f, b); };

    describeFloat (threshold, "threshold_", "Threshold ", b, rangeWithCentre (-72.0f, 0.0f, 0.1f, -25.0f), -20.0f);
    threshold.label = "dB";
    threshold.valueToText = [] (float v) { return oneDecimal (v) + "dB"; };
    threshold.onChange = [&effect, b] (float v) { effect.setBandThreshold (v, b); };

    describeFloat (attack, "attack_", "Attack ", b, rangeWithCentre (0.0f, 500.0f, 1.0f, 50.0f), 0.0f);
    attack.label = " ms";
    attack.valueToText = [] (float v) { return whole (v) + " ms"; };
    attack.textToValue = [] (const juce::String& text) { return parseMilliseconds (text); };
    attack.onChange = [&effect, b] (float v) { effect.setBandAttack (v, b); };

    describeFloat (release, "release_", "Release ", b, rangeWithCentre (0.0f, 5000.0f, 1.0f, 500.0f), 200.0f);
    release.label = " ms";
    release.valueToText = [] (float v)
    {
        return v < 1000.0f ? whole (v) + " ms" : oneDecimal (v / 1000.0f) + "k ms";
    };
    release.textToValue = [] (const juce::String& text) { return parseMilliseconds (text); };
    release.onChange = [&effect, b] (float v) { effect.setBandRelease (v, b); };

    describeBool (autoFlip, "auto_flip_", "Auto Harmonic Flip ", b, true);
    autoFlip.onChange = [&effect, b] (float v) { effect.setBandAutoFlip (v > 0.5f, b); };

    describeBool (inOutScale, "in_out_scale_", "In/Out Scale ", b, true);
    inOutScale.onChange = [&effect, b] (float v) { effect.setBandInOutScale (v > 0.5f, b); };

    describeFloat (dynamicRatio, "dynamic_ratio_", "Ratio ", b, { 1.0f, 10.0f, 0.1f }, 4.0f);
    dynamicRatio.valueToText = [] (float v) { return "1 : " + oneDecimal (v); };
    dynamicRatio.textToValue = [] (const juce::String& text) { return parseRatio (text); };
    dynamicRatio.onChange = [&effect, b] (float v) { effect.setBandRatio (v, b); };

    describe (stereoMode, ParameterKind::choice, "stereo_mode_", "Stereo Mode ", b);
    stereoMode.choices = { "stereo", "mid", "side" };
    stereoMode.range = { 0.0f, 2.0f, 1.0f };
    stereoMode.onChange = [&effect, b] (float v) { effect.setBandStereoMode (static_cast<int> (v), b); };

    describeFloat (centerOffset, "center_offset_", "Center Offset ", b, { -100.0f, 100.0f, 1.0f }, 0.0f);
    centerOffset.label = " cents";
    centerOffset.valueToText = [] (float v) { return withSign (v) + " cents"; };
    centerOffset.onChange = [&effect, b] (float v) { effect.setBandCenterOffset (v, b); };

    describe (filterMode, ParameterKind::choice, "filter_mode_", "Filter Mode ", b);
    filterMode.choices = getFilterModeNames();
    filterMode.range = { 0.0f, 8.0f, 1.0f };
    filterMode.defaultValue = b == 0 ? 3.0f : (b == 5 ? 5.0f : 7.0f);
    filterMode.onChange = [&effect, b] (float v) { effect.setBandFilterMode (static_cast<int> (v), b); };

    describeFloat (filterOrder, "filter_order_", "Filter Order ", b, { 1.0f, 12.0f, 1.0f }, 2.0f);
    filterOrder.valueToText = [] (float v) { return juce::String (static_cast<int> (v * 6.0f)) + "dB"; };
    filterOrder.textToValue = [] (const juce::String& text) { return parseFilterOrder (text); };
    filterOrder.onChange = [&effect, b] (float v) { effect.setBandFilterOrder (static_cast<int> (v), b); };

    for (auto* spec : { &power, &qFactor, &gain, &mix, &nodeCenter, &windowQ, &windowWidth, &dynamic, &threshold,
                        &attack, &release, &autoFlip, &inOutScale, &dynamicRatio, &stereoMode, &centerOffset,
                        &filterMode, &filterOrder })
        parameters.add (spec);

    // The toggles live in the array itself, so storage is fixed before the first one goes in.
    noteParameters.ensureStorageAllocated (numNoteToggles);

    for (int pitchClass = 0; pitchClass < numNoteToggles; ++pitchClass)
    {
        ParameterSpec note;
        note.kind = ParameterKind::boolean;
        note.id = getNoteNames()[pitchClass] + "_id_" + juce::String (b);
        note.name = getNoteNames()[pitchClass];
        note.defaultValue = StateDefaults::isNoteOn (pitchClass) ? 1.0f : 0.0f;
        note.onChange = [&effect, pitchClass, b] (float v) { effect.setBandNote (pitchClass, v > 0.5f, b); };
        noteParameters.add (note);
        noteParameters.getReference (pitchClass).bindDefaultConverters();
    }

    for (auto& note : noteParameters)
        parameters.add (&note);
}
