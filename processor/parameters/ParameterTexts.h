#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The text formats of the parameters and the parses that read those texts back. */
namespace ParameterTexts
{
/** The value with exactly one decimal place: "3.0", "-20.5". */
inline juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}

/** The value truncated toward zero: "440", "999" for 999.9.

    Values that went through a logarithmic range come back a few ulps off (1000 Hz returns as
    999.99994 Hz), so a relative error of 1e-5 is forgiven before truncating: a typed 1000 Hz
    must read "1.0 kHz", and 235 Hz "235 Hz", not one less.
*/
inline juce::String whole (float value)
{
    const auto forgiven = value + std::copysign (std::abs (value) * 1.0e-5f, value);
    return juce::String (static_cast<int> (forgiven));
}

/** "+" in front of values above 0, then one decimal: "+1.5", "0.0", "-3.0". */
inline juce::String withSign (float value)
{
    return (value > 0.0f ? "+" : "") + oneDecimal (value);
}

/** "440 Hz" below 1 kHz, "1.2 kHz" from there on. */
inline juce::String frequency (float hz)
{
    if (hz * (1.0f + 1.0e-5f) < 1000.0f)
        return whole (hz) + " Hz";

    return oneDecimal (hz / 1000.0f) + " kHz";
}

/** True when the text carries a "k" (kilo) multiplier right after its number: "1.2 kHz", "1.5k ms". */
inline bool hasKiloSuffix (const juce::String& text)
{
    const auto afterNumber = text.trimStart().trimCharactersAtStart ("+-0123456789.eE").trimStart();
    return afterNumber.startsWithIgnoreCase ("k");
}

/** Reads "440 Hz", "1.2 kHz" or "1.2k" back as hertz. */
inline float parseFrequency (const juce::String& text)
{
    const auto number = text.getFloatValue();
    return hasKiloSuffix (text) ? number * 1000.0f : number;
}

/** Reads "200 ms" or "1.5k ms" back as milliseconds. */
inline float parseMilliseconds (const juce::String& text)
{
    return parseFrequency (text);
}

/** Reads "1 : 4.0" back as 4; a bare number is the ratio itself. */
inline float parseRatio (const juce::String& text)
{
    if (text.containsChar (':'))
        return text.fromFirstOccurrenceOf (":", false, false).getFloatValue();

    return text.getFloatValue();
}

/** Reads a filter slope "18dB" back as the order 3; a bare number is the order itself. */
inline float parseFilterOrder (const juce::String& text)
{
    const auto number = text.getFloatValue();
    return text.containsIgnoreCase ("dB") ? number / 6.0f : number;
}

/** Reads "On"/"Off" (or a number) back as 1 or 0. */
inline float parseOnOff (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("On"))
        return 1.0f;

    if (text.trim().equalsIgnoreCase ("Off"))
        return 0.0f;

    return text.getFloatValue();
}
} // namespace ParameterTexts
