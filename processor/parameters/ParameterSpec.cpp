#include "processor/parameters/ParameterSpec.h"

ParameterSpec::ParameterSpec()
{
    bindDefaultConverters();
}

ParameterSpec::ParameterSpec (const ParameterSpec& other)
    : kind (other.kind),
      name (other.name),
      id (other.id),
      label (other.label),
      choices (other.choices),
      range (other.range),
      defaultValue (other.defaultValue),
      restoreWithPreset (other.restoreWithPreset),
      valueToText (other.valueToText),
      textToValue (other.textToValue),
      boolToText (other.boolToText),
      textToBool (other.textToBool),
      intToText (other.intToText),
      textToInt (other.textToInt),
      isMeta (other.isMeta),
      isAutomatable (other.isAutomatable),
      versionHint (other.versionHint),
      category (other.category),
      onChange (other.onChange),
      lastValue (other.lastValue.load())
{
}

ParameterSpec& ParameterSpec::operator= (const ParameterSpec& other)
{
    if (this != &other)
    {
        kind = other.kind;
        name = other.name;
        id = other.id;
        label = other.label;
        choices = other.choices;
        range = other.range;
        defaultValue = other.defaultValue;
        restoreWithPreset = other.restoreWithPreset;
        valueToText = other.valueToText;
        textToValue = other.textToValue;
        boolToText = other.boolToText;
        textToBool = other.textToBool;
        intToText = other.intToText;
        textToInt = other.textToInt;
        isMeta = other.isMeta;
        isAutomatable = other.isAutomatable;
        versionHint = other.versionHint;
        category = other.category;
        onChange = other.onChange;
        lastValue = other.lastValue.load();
    }

    return *this;
}

void ParameterSpec::bindDefaultConverters()
{
    valueToText = [this] (float value) { return juce::String (value, 1) + label; };
    textToValue = [] (const juce::String& text) { return text.getFloatValue(); };
    boolToText = [] (bool value) { return juce::String (value ? "On" : "Off"); };
    textToBool = [] (const juce::String& text)
    {
        return text.equalsIgnoreCase ("On") || text.equalsIgnoreCase ("Y");
    };
    intToText = [this] (int index)
    {
        return juce::isPositiveAndBelow (index, choices.size()) ? choices[index] : juce::String (index);
    };
    textToInt = [this] (const juce::String& text)
    {
        const auto index = choices.indexOf (text, true);
        return index >= 0 ? index : text.getIntValue();
    };
}
