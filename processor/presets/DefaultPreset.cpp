// The embedded default preset and its loading.

#include "processor/PluginProcessor.h"
#include "processor/state/StateBlob.h"
#include "processor/state/StateKeys.h"

#include <ZelvarAssets.h>

juce::MemoryBlock ZelvarEQAudioProcessor::getDefaultPresetBlob()
{
    int size = 0;

    if (const auto* data = ZelvarAssets::getNamedResource ("DefaultPreset_zeq", size); data != nullptr && size > 0)
        return { data, static_cast<size_t> (size) };

    return {};
}

juce::File ZelvarEQAudioProcessor::getDefaultPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Default Preset.zeq");
}

void ZelvarEQAudioProcessor::resetToDefaultPreset()
{
    const auto blob = getDefaultPresetBlob();
    const auto file = getDefaultPresetFile();

    // The file only names the current preset; it is written whole or not at all and never read
    // back, since other instances and users share the temporary folder.
    ZelvarEQ::StateBlob::writeFile (file, blob.getData(), blob.getSize());

    // Through the preset manager's own load, so that its listeners hear of one current preset:
    // the default preset's file, never the record stored inside the blob.
    if (presetManager != nullptr)
        presetManager->loadPresetData (blob.getData(), blob.getSize(), presetManager->createPresetInfo (file));
    else
        restoreFromBlob (blob.getData(), static_cast<int> (blob.getSize()), true);

    parameterManager.getValueTreeState().state.setProperty (StateKeys::panelsShowing, true, nullptr);
}
