#include "processor/parameters/SwitchParameter.h"

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterId,
                                  const juce::String& parameterName,
                                  bool defaultOn,
                                  const juce::AudioProcessorParameterWithIDAttributes& attributes,
                                  std::function<juce::String (bool, int)> textOf,
                                  std::function<bool (const juce::String&)> valueOf)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultValue),
      toText (std::move (textOf)),
      fromText (std::move (valueOf))
{
}

juce::String SwitchParameter::getText (float normalisedValue, int maximumLength) const
{
    return toText (snap (normalisedValue) != 0.0f, maximumLength);
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    return fromText (text) ? 1.0f : 0.0f;
}
