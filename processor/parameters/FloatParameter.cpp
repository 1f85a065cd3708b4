/*
 * Implements a RangedAudioParameter that stores its plain value in an atomic. getValue converts
 * that value to 0..1 on each call. setValue drops host writes within hostPrecision of the held
 * value, and otherwise snaps the value and stores it. Text goes through the optional converters,
 * falling back to two decimals and getFloatValue. The starting value is the default, snapped to
 * the range.
 */
#include "processor/parameters/FloatParameter.h"

#include <cmath>

FloatParameter::FloatParameter (const juce::ParameterID& parameterId,
                                const juce::String& parameterName,
                                juce::NormalisableRange<float> valueRange,
                                float defaultPlain,
                                const juce::AudioProcessorParameterWithIDAttributes& attributes,
                                std::function<juce::String (float, int)> textOf,
                                std::function<float (const juce::String&)> valueOf)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes),
      range (std::move (valueRange)),
      defaultPlainValue (defaultPlain),
      plainValue (range.snapToLegalValue (defaultPlain)),
      toText (std::move (textOf)),
      fromText (std::move (valueOf))
{
}

bool FloatParameter::isWithinHostPrecision (float a, float b) noexcept
{
    // Subtracting in double keeps the difference of two floats near 1 from being rounded itself.
    return std::abs (static_cast<double> (a) - static_cast<double> (b)) <= hostPrecision;
}

void FloatParameter::setPlainValue (float newPlainValue) noexcept
{
    plainValue = range.snapToLegalValue (newPlainValue);
}

float FloatParameter::getValue() const
{
    return range.convertTo0to1 (plainValue.load());
}

void FloatParameter::setValue (float newValue)
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, newValue);

    // Example: the held value normalises to 0.3333333 and a host writes back 0.333333; the
    // distance of about 3.3e-7 is below 6e-7, so the plain value stays as it was.
    if (isWithinHostPrecision (clamped, getValue()))
        return;

    setPlainValue (range.convertFrom0to1 (clamped));
}

float FloatParameter::getDefaultValue() const
{
    // Unsnapped, as JUCE's own float parameters of a value-tree state give it.
    return range.convertTo0to1 (defaultPlainValue);
}

juce::String FloatParameter::getText (float normalisedValue, int maximumLength) const
{
    const auto plain = convertFrom0to1 (normalisedValue);
    // A maximumLength of zero or less returns the whole text uncut.
    const auto text = toText != nullptr ? toText (plain, maximumLength) : juce::String (plain, 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    // The parsed plain value is normalised through this parameter's own range, the same one
    // getNormalisableRange returns.
    return convertTo0to1 (fromText != nullptr ? fromText (text) : text.getFloatValue());
}
