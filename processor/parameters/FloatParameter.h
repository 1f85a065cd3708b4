#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** A continuous host parameter that keeps its plain value as it was set, not as a normalised
    value converted back.

    A skewed or logarithmic range does not give back the same plain value after a trip through
    its normalised form, so a parameter that stored only the normalised value would move a little
    with every save and restore. And hosts store normalised values to about six digits and write
    them back after restoring a session: such a write lies within the host's own precision of the
    value the parameter holds, so it leaves the plain value as it is.
*/
class FloatParameter : public juce::RangedAudioParameter
{
public:
    FloatParameter (const juce::ParameterID& parameterId,
                    const juce::String& parameterName,
                    juce::NormalisableRange<float> valueRange,
                    float defaultPlainValue,
                    const juce::AudioProcessorParameterWithIDAttributes& attributes,
                    std::function<juce::String (float, int)> toText,
                    std::function<float (const juce::String&)> fromText);

    /** The largest distance between two normalised values that a host storing six digits
        cannot tell apart: half a unit of the sixth digit, plus the error of reading the stored
        digits back as a float. */
    static constexpr double hostPrecision = 0.5e-6 + 1.0e-7;

    static bool isWithinHostPrecision (float a, float b) noexcept;

    float getPlainValue() const noexcept { return plainValue.load(); }

    /** Sets the plain value (snapped to the range's legal values) without telling anyone. */
    void setPlainValue (float newPlainValue) noexcept;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range;
    const float defaultPlainValue;
    std::atomic<float> plainValue;
    std::function<juce::String (float, int)> toText;
    std::function<float (const juce::String&)> fromText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};
