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

#include <iostream>

namespace
{
juce::ValueTree makeDefaultPresetTree()
{
    ZelvarEQAudioProcessor processor;
    juce::ValueTree root ("ZELVAR_EQ");

    root.setProperty ("selected_bank_index", 3, nullptr)
        .setProperty ("use_sharp_notes", true, nullptr)
        .setProperty ("VERSION_ID", 0x010100, nullptr)
        .setProperty ("fft_pos_id", 2, nullptr)
        .setProperty ("scale_lock_on", true, nullptr)
        .setProperty ("panels_showing", true, nullptr)
        .setProperty ("scale_global_state", true, nullptr)
        .setProperty ("scale_fac_id", 1.1272015571594238, nullptr);

    for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
    {
        root.setProperty ("node_root_note_selection_" + juce::String (band), 9, nullptr);
        root.setProperty ("node_key_selection_" + juce::String (band), 1, nullptr);
    }

    auto& manager = processor.getParameterManager();

    for (const auto& id : manager.getParameterIds())
    {
        auto* parameter = manager.getParameter (id);
        auto value = static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue()));

        if (id == "smart_q")
            value = 1.0;
        else if (id.startsWith ("q_fact_"))
            value = static_cast<double> (parameter->convertFrom0to1 (parameter->convertTo0to1 (50.0f)));

        root.appendChild (juce::ValueTree ("PARAM").setProperty ("id", id, nullptr).setProperty ("value", value, nullptr), nullptr);
    }

    // Parameters of other builds of the product; no parameter of this one reads them.
    for (const auto* prefix : { "linear_phase_", "dynamic_auto_rel" })
        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
            root.appendChild (juce::ValueTree ("PARAM")
                                  .setProperty ("id", juce::String (prefix) + juce::String (band), nullptr)
                                  .setProperty ("value", 0.0, nullptr), nullptr);

    root.appendChild (juce::ValueTree ("Curr_Preset")
                          .setProperty ("Curr_File", "/tmp/Default Preset.zeq", nullptr)
                          .setProperty ("Curr_Cat", "User", nullptr), nullptr);

    const auto& noteNames = BandParameterSet::getNoteNames();
    constexpr int cMajor = 0xAB5;

    for (int slot = 0; slot < 3; ++slot)
    {
        juce::ValueTree slotTree ("scale_preset_" + juce::String (slot));

        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
            for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
                slotTree.setProperty (noteNames[pitchClass] + "_id_" + juce::String (band), ((cMajor >> pitchClass) & 1) != 0, nullptr);

        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
        {
            slotTree.setProperty ("node_root_note_selection_" + juce::String (band), 9, nullptr);
            slotTree.setProperty ("node_key_selection_" + juce::String (band), 1, nullptr);
        }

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
