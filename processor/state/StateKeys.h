#pragma once

#include <juce_core/juce_core.h>

/** The names of the plug-in's state tree: its type, the root properties, the scale slots, the
    parameter children and the current-preset record. Saved sessions, preset files and the
    embedded default preset all carry these names, so each is written here once and never
    changed.
*/
namespace StateKeys
{
/** The type of the state tree. */
inline const juce::Identifier treeType ("ZELVAR_EQ");

//==============================================================================
// Root properties
inline const juce::Identifier selectedBankIndex ("selected_bank_index");
inline const juce::Identifier panelsShowing ("panels_showing");
inline const juce::Identifier useSharpNotes ("use_sharp_notes");
inline const juce::Identifier fftPosition ("fft_pos_id");
inline const juce::Identifier scaleGlobalState ("scale_global_state");
inline const juce::Identifier scaleLockOn ("scale_lock_on");
inline const juce::Identifier detectionEnabled ("detection_enabled_id");
inline const juce::Identifier scaleFactor ("scale_fac_id");
inline const juce::Identifier version ("VERSION_ID");

/** The version number saved states carry: 1.1.0. */
inline constexpr int currentVersion = 0x010100;

/** Per band: "node_root_note_selection_<band>" holds the band's scale root (0 = C),
    "node_key_selection_<band>" its scale type. Both also stand in every scale slot.
*/
inline const juce::String rootNoteSelectionPrefix ("node_root_note_selection_");
inline const juce::String keySelectionPrefix ("node_key_selection_");

inline juce::Identifier rootNoteSelection (int band)    { return rootNoteSelectionPrefix + juce::String (band); }
inline juce::Identifier keySelection (int band)         { return keySelectionPrefix + juce::String (band); }

//==============================================================================
/** The scale slots: children "scale_preset_0" to "scale_preset_2" of the root, each with every
    band's twelve note toggles (by parameter id) and the per-band root and type.
*/
inline constexpr int numScaleSlots = 3;
inline const juce::String scaleSlotPrefix ("scale_preset_");

inline juce::Identifier scaleSlot (int slot)    { return scaleSlotPrefix + juce::String (slot); }

//==============================================================================
/** A parameter's child of the root: "PARAM" with its "id" and its plain "value". */
inline const juce::Identifier parameterType ("PARAM");
inline const juce::Identifier parameterId ("id");
inline const juce::Identifier parameterValue ("value");

/** A parameter stored as "hidden_param" with "param_name" and "param_val"; applied after the
    parameter children when a state is restored.
*/
inline const juce::Identifier hiddenParameterType ("hidden_param");
inline const juce::Identifier hiddenParameterName ("param_name");
inline const juce::Identifier hiddenParameterValue ("param_val");

//==============================================================================
/** The current-preset record: child "Curr_Preset" with the preset's file and category. */
inline const juce::Identifier currentPresetType ("Curr_Preset");
inline const juce::Identifier currentPresetFile ("Curr_File");
inline const juce::Identifier currentPresetCategory ("Curr_Cat");
} // namespace StateKeys
