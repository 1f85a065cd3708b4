#pragma once

#include <juce_core/juce_core.h>

namespace ZelvarEQ
{
/** One preset: its file and the name and category that its file and folder names give it.
    Names and categories are identifiers, compared exactly (case-sensitive). */
struct PresetInfo
{
    /** The no-preset record: no file, name and category "No Preset". */
    PresetInfo();

    /** The record of a file: its name without extension ("No Preset" for an empty path), and
        the category as given. */
    PresetInfo (const juce::File& presetFile, const juce::Identifier& presetCategory);

    static PresetInfo noPreset() { return {}; }

    /** True for the no-preset record (and any record without a file). */
    bool isNoPreset() const noexcept { return file == juce::File(); }

    const juce::Identifier& getCategory() const noexcept { return category; }

    bool operator== (const PresetInfo& other) const noexcept
    {
        return category == other.category && file == other.file && name == other.name;
    }

    bool operator!= (const PresetInfo& other) const noexcept { return ! operator== (other); }

    juce::File file;
    juce::Identifier name;
    juce::Identifier category;
};

/** The names that the catalogue and the browser give a meaning of their own; no category
    folder and no preset file may use them. */
namespace ReservedNames
{
inline const juce::Identifier all { "All" };
inline const juce::Identifier favourites { "Favourites" };
inline const juce::Identifier noPreset { "No Preset" };

inline bool isReserved (const juce::Identifier& name)
{
    return name == all || name == favourites || name == noPreset;
}
} // namespace ReservedNames
} // namespace ZelvarEQ
