#pragma once

#include "processor/parameters/ParameterSpec.h"

/** One row of a parameter table: a description member of Owner and its data. The id and name
    are followed by a suffix when the row is applied (the band number for band parameters). A
    row without text functions keeps the description's default ones.
*/
template <typename Owner>
struct ParameterRow
{
    ParameterSpec Owner::* spec;
    ParameterKind kind;
    const char* id;
    const char* name;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f, false };
    float defaultValue = 0.0f;
    const char* label = "";
    ValueToText toText {};
    std::function<float (const juce::String&)> fromText {};
    juce::StringArray choices {};
    bool restoreWithPreset = true;

    ParameterSpec& describe (Owner& owner, const juce::String& suffix = {}) const
    {
        auto& target = owner.*spec;
        target.kind = kind;
        target.id = id + suffix;
        target.name = name + suffix;
        target.range = range;
        target.defaultValue = defaultValue;
        target.label = label;
        target.choices = choices;
        target.restoreWithPreset = restoreWithPreset;

        if (toText)
            target.valueToText = toText;

        if (fromText)
            target.textToValue = fromText;

        return target;
    }
};

/** The range every switch keeps. */
inline const juce::NormalisableRange<float> switchRange { 0.0f, 1.0f, 0.0f, 1.0f, false };
