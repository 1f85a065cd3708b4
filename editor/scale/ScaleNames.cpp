#include "editor/scale/ScaleNames.h"

#include "processor/music/ScaleModel.h"
#include "processor/state/StateKeys.h"

#include <array>
#include <string_view>

namespace
{
constexpr std::array<std::string_view, ScaleModel::numPitchClasses> rootNames {
    "C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"
};

struct ScaleTypeNames
{
    std::string_view name;
    std::string_view shortName;
};

// Major and minor show "Maj" and "Min" followed by their relative key; see getScaleName.
constexpr std::array<ScaleTypeNames, ScaleModel::numScaleTypes> scaleTypeNames {{
    { "Major", "Maj" },
    { "Minor", "Min" },
    { "Dorian", "Dorian" },
    { "Phrygian", "Phrygian" },
    { "Lydian", "Lydian" },
    { "Mixolydian", "Mixolydian" },
    { "Locrian", "Locrian" },
    { "Minor Blues", "Min Blues" },
    { "Minor Pentatonic", "Min Pent" },
    { "Major Pentatonic", "Maj Pent" },
    { "Harmonic Minor", "Harm Minor" },
    { "Harmonic Major", "Harm Major" },
    { "Melodic Minor", "Mel Minor" },
    { "Phrygian-Dominant", "Phryg-Dom" },
    { "Whole-Tone", "Whole-Tone" }
}};

// A major key and its relative minor lie three semitones apart.
constexpr int relativeKeyDistance = 3;

juce::String toString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}
} // namespace

int wrapPitchClass (int root) noexcept
{
    return ((root % ScaleModel::numPitchClasses) + ScaleModel::numPitchClasses) % ScaleModel::numPitchClasses;
}

bool isKnownScaleType (int scaleType) noexcept
{
    return scaleType >= 0 && scaleType < ScaleModel::numScaleTypes;
}

juce::String getRootName (int root)
{
    return toString (rootNames[(size_t) wrapPitchClass (root)]);
}

juce::String getRootName (int root, bool useSharps)
{
    return getNoteNameForm (getRootName (root), useSharps);
}

juce::String getNoteNameForm (const juce::String& name, bool useSharps)
{
    const auto slash = name.indexOfChar ('/');

    if (slash < 0)
        return name;

    return useSharps ? name.substring (0, slash) : name.substring (slash + 1);
}

juce::String getScaleTypeName (int scaleType)
{
    return isKnownScaleType (scaleType) ? toString (scaleTypeNames[(size_t) scaleType].name) : juce::String();
}

juce::String getScaleTypeShortName (int scaleType)
{
    return isKnownScaleType (scaleType) ? toString (scaleTypeNames[(size_t) scaleType].shortName) : juce::String();
}

juce::String getScaleName (int root, int scaleType, bool useSharps)
{
    root = wrapPitchClass (root);
    const auto rootName = getRootName (root, useSharps);

    if (! isKnownScaleType (scaleType))
        return rootName;

    auto name = rootName + " " + getScaleTypeShortName (scaleType);

    if (scaleType == ScaleModel::major)
        name << " / " << getRootName (root - relativeKeyDistance, useSharps) << " " << getScaleTypeShortName (ScaleModel::minor);
    else if (scaleType == ScaleModel::minor)
        name << " / " << getRootName (root + relativeKeyDistance, useSharps) << " " << getScaleTypeShortName (ScaleModel::major);

    return name;
}

juce::Identifier rootNoteSelectionPropertyId (int band)
{
    return StateKeys::rootNoteSelection (band);
}

juce::Identifier keySelectionPropertyId (int band)
{
    return StateKeys::keySelection (band);
}
