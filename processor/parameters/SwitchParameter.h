#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** An on/off host parameter whose value is always exactly 0 or 1.

    A host may set a switch to any normalised value (0.382, say). The value is stored as the
    position it stands for, so what the host reads back is what a saved and restored state gives
    it again.
*/
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    SwitchParameter (const juce::ParameterID& parameterId,
                     const juce::String& parameterName,
                     bool defaultOn,
                     const juce::AudioProcessorParameterWithIDAttributes& attributes,
                     std::function<juce::String (bool, int)> toText,
                     std::function<bool (const juce::String&)> fromText);

    bool get() const noexcept { return value.load() >= 0.5f; }

    static float snap (float normalisedValue) noexcept { return normalisedValue >= 0.5f ? 1.0f : 0.0f; }

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override { value = snap (newValue); }
    float getDefaultValue() const override { return defaultValue; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
    std::function<juce::String (bool, int)> toText;
    std::function<bool (const juce::String&)> fromText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
