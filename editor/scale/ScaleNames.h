#pragma once

#include <juce_core/juce_core.h>

/** The display names of roots and scale types, and the state properties that hold each band's
    root and scale type.

    Roots are pitch classes 0..11 (0 = C). A root name with a slash ("C#/Db") has a sharp form,
    the part before the slash, and a flat form, the part after it. Every function here wraps a
    root outside 0..11 back into that range, so a damaged stored value still names a pitch class
    and never indexes past the tables.
*/

/** The root, brought into 0..11. */
int wrapPitchClass (int root) noexcept;

/** True for the fifteen scale types 0..14. */
bool isKnownScaleType (int scaleType) noexcept;

/** The root's full name as the note toggles carry it ("C#/Db"). */
juce::String getRootName (int root);

/** The root's name in the sharp form ("C#") or the flat form ("Db"). */
juce::String getRootName (int root, bool useSharps);

/** A name with a slash in the chosen form: "c#/db" gives "c#" or "db"; a name without a slash
    comes back unchanged.
*/
juce::String getNoteNameForm (const juce::String& name, bool useSharps);

/** The scale type's name in the list ("Minor Pentatonic"); empty for an unknown type. */
juce::String getScaleTypeName (int scaleType);

/** The short form the scale box shows ("Min Pent"); empty for an unknown type. */
juce::String getScaleTypeShortName (int scaleType);

/** The scale's name as the scale box shows it: "C Maj / A Min", "A Min / C Maj", "D Dorian",
    "E Min Pent". Major and minor carry their relative key. An unknown type gives the root's
    name alone, so a damaged stored type still shows which root the band has.
*/
juce::String getScaleName (int root, int scaleType, bool useSharps);

/** "node_root_note_selection_<band>": the band's root in the state tree. */
juce::Identifier rootNoteSelectionPropertyId (int band);

/** "node_key_selection_<band>": the band's scale type in the state tree. */
juce::Identifier keySelectionPropertyId (int band);
