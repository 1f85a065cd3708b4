// Writes the default preset that the plug-in embeds (assets/DefaultPreset.zeq).
//
// Usage: zelvar_make_default_preset <output file>
//
// Every parameter is at its description default except "smart_q", stored on (it does not
// travel with presets, so loading the preset leaves it as it was), and the band Q values,
// stored at 50 as their single-precision range returns it. The root properties, the three
// scale slots (C major toggles, A minor root and type on every band) and the current-preset
// record complete the tree.

#include "processor/PluginProcessor.h"
#include "processor/state/StateBlob.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

#include <iostream>

namespace
{
juce::ValueTree makeDefaultPresetTree()
{
    ZelvarEQAudioProcessor processor;
    juce::ValueTree root (StateKeys::treeType);

    root.setProperty (StateKeys::selectedBankIndex, StateDefaults::selectedBand, nullptr)
        .setProperty (StateKeys::useSharpNotes, true, nullptr)
        .setProperty (StateKeys::version, StateKeys::currentVersion, nullptr)
        .setProperty (StateKeys::fftPosition, StateDefaults::analyserPosition, nullptr)
        .setProperty (StateKeys::scaleLockOn, true, nullptr)
        .setProperty (StateKeys::panelsShowing, true, nullptr)
        .setProperty (StateKeys::scaleGlobalState, true, nullptr)
        .setProperty (StateKeys::scaleFactor, 1.1272015571594238, nullptr);

    auto setBandScales = [] (juce::ValueTree& tree)
    {
        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        {
            tree.setProperty (StateKeys::rootNoteSelection (band), StateDefaults::scaleRoot, nullptr);
            tree.setProperty (StateKeys::keySelection (band), StateDefaults::scaleType, nullptr);
        }
    };

    setBandScales (root);

    auto& manager = processor.getParameterManager();

    auto parameterChild = [] (const juce::String& id, double value)
    {
        return juce::ValueTree (StateKeys::parameterType)
            .setProperty (StateKeys::parameterId, id, nullptr)
            .setProperty (StateKeys::parameterValue, value, nullptr);
    };

    for (const auto& id : manager.getParameterIds())
    {
        auto* parameter = manager.getParameter (id);
        auto value = static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue()));

        if (id == processor.smartQSpec.id)
            value = 1.0;
        else if (id.startsWith ("q_fact_"))
            value = static_cast<double> (parameter->convertFrom0to1 (parameter->convertTo0to1 (50.0f)));

        root.appendChild (parameterChild (id, value), nullptr);
    }

    // Parameters of other builds of the product; no parameter of this one reads them.
    for (const auto* prefix : { "linear_phase_", "dynamic_auto_rel" })
        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
            root.appendChild (parameterChild (juce::String (prefix) + juce::String (band), 0.0), nullptr);

    root.appendChild (juce::ValueTree (StateKeys::currentPresetType)
                          .setProperty (StateKeys::currentPresetFile, "/tmp/Default Preset.zeq", nullptr)
                          .setProperty (StateKeys::currentPresetCategory, "User", nullptr), nullptr);

    for (int slot = 0; slot < StateKeys::numScaleSlots; ++slot)
    {
        juce::ValueTree slotTree (StateKeys::scaleSlot (slot));

        for (const auto& band : processor.bandParameters)
            for (const auto& note : band->noteParameters)
                slotTree.setProperty (note.id, note.defaultValue != 0.0f, nullptr);

        setBandScales (slotTree);
        root.appendChild (slotTree, nullptr);
    }

    return root;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zelvar_make_default_preset <output file>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto blob = ZelvarEQ::StateBlob::toBlob (makeDefaultPresetTree());
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (! output.replaceWithData (blob.getData(), blob.getSize()))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << blob.getSize() << " bytes to " << output.getFullPathName() << "\n";
    return 0;
}
