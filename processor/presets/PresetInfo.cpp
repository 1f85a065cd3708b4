/*
 * Builds preset records: the default record names no preset, and a file's record takes its name
 * from the file name without its extension.
 */
#include "processor/presets/PresetInfo.h"

namespace ZelvarEQ
{
PresetInfo::PresetInfo()
    : name (ReservedNames::noPreset), category (ReservedNames::noPreset)
{
}

PresetInfo::PresetInfo (const juce::File& presetFile, const juce::Identifier& presetCategory)
    : file (presetFile), category (presetCategory)
{
    const auto fileName = file.getFileNameWithoutExtension();
    name = (file == juce::File() || fileName.isEmpty()) ? ReservedNames::noPreset : juce::Identifier (fileName);
}
} // namespace ZelvarEQ
