#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** A logarithmic range from start to end, used by the frequency parameters, the band
    configuration and the frequency axes of the editor.

    0..1 maps to start * (end / start)^p; values are clamped into the range before they are
    converted back, and snapping clamps the proportion into [minProportion, maxProportion].
*/
inline juce::NormalisableRange<float> makeLogRange (float start, float end, float minProportion = 0.0f, float maxProportion = 1.0f)
{
    auto fromProportion = [] (float rangeStart, float rangeEnd, float proportion)
    {
        return rangeStart * std::pow (2.0f, std::log2 (rangeEnd / rangeStart) * proportion);
    };

    auto toProportion = [] (float rangeStart, float rangeEnd, float value)
    {
        const auto clamped = juce::jmin (rangeEnd, juce::jmax (value, rangeStart));
        return std::log2 (clamped / rangeStart) / std::log2 (rangeEnd / rangeStart);
    };

    auto snap = [fromProportion, toProportion, minProportion, maxProportion] (float rangeStart, float rangeEnd, float value)
    {
        const auto proportion = juce::jlimit (minProportion, maxProportion, toProportion (rangeStart, rangeEnd, value));
        return fromProportion (rangeStart, rangeEnd, proportion);
    };

    return { start, end, fromProportion, toProportion, snap };
}
