/*
 * Checks the scale-naming helpers against fixed tables. Each case gives a root pitch class, a
 * scale type, a sharp or flat spelling and the exact text expected. Types 0 and 1 name the key
 * together with its relative key. Other known types name one mode. Damaged roots wrap into an
 * octave, and an unknown type leaves only the root. The band property ids are checked as strings.
 */
#include "editor/scale/ScaleNames.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// One expected name for a root, a type index and a choice between sharp and flat spellings.
struct NameCase
{
    int root;
    int type;
    bool sharps;
    const char* expected;
};

// The relative key is found by moving around the octave. For example, root 2 with type 0 has its
// relative minor at 2 + 9 = 11, which is B. Root 10 with type 1 has its relative major at 10 + 3 =
// 13, which wraps to 1 and is spelled Db when flats are used.
constexpr NameCase nameCases[] {
    { 0, 0, true, "C Maj / A Min" },
    { 9, 1, true, "A Min / C Maj" },
    { 1, 0, false, "Db Maj / Bb Min" },
    { 1, 0, true, "C# Maj / A# Min" },
    { 3, 1, true, "D# Min / F# Maj" },
    { 3, 1, false, "Eb Min / Gb Maj" },
    { 2, 0, true, "D Maj / B Min" },        // relative minor wraps below C
    { 10, 1, false, "Bb Min / Db Maj" },    // relative major wraps above B
    { 11, 1, true, "B Min / D Maj" },
    { 2, 2, true, "D Dorian" },
    { 4, 3, true, "E Phrygian" },
    { 5, 4, true, "F Lydian" },
    { 7, 5, true, "G Mixolydian" },
    { 11, 6, true, "B Locrian" },
    { 0, 7, true, "C Min Blues" },
    { 4, 8, true, "E Min Pent" },
    { 9, 9, true, "A Maj Pent" },
    { 7, 10, true, "G Harm Minor" },
    { 8, 11, false, "Ab Harm Major" },
    { 5, 12, true, "F Mel Minor" },
    { 6, 13, false, "Gb Phryg-Dom" },
    { 6, 13, true, "F# Phryg-Dom" },
    { 11, 14, true, "B Whole-Tone" },
};
} // namespace

TEST (ScaleNames, NameEveryScaleTypeInBothForms)
{
    for (const auto& c : nameCases)
        EXPECT_EQ (getScaleName (c.root, c.type, c.sharps), juce::String (c.expected))
            << "root " << c.root << " type " << c.type << " sharps " << c.sharps;
}

TEST (ScaleNames, SlashedNamesSplitIntoSharpAndFlatForms)
{
    EXPECT_EQ (getNoteNameForm ("c#/db", true), "c#");
    EXPECT_EQ (getNoteNameForm ("c#/db", false), "db");
    EXPECT_EQ (getNoteNameForm ("c", false), "c");
    EXPECT_EQ (getRootName (10, false), "Bb");
    EXPECT_EQ (getRootName (10, true), "A#");
}

// Worked wraps from the table: 2147483648 leaves 8 when divided by 12, so INT_MIN lands on -8 + 12
// = 4 (E). INT_MAX leaves 7 (G), and its relative major is 7 + 3 = 10, spelled Bb with flats.
TEST (ScaleNames, DamagedRootsAndTypesStillNameSomething)
{
    // Roots wrap into 0..11 (the extremes included, with no overflow working out the relative
    // key); an unknown type shows the root alone.
    const NameCase damaged[] {
        { 12, 0, true, "C Maj / A Min" },
        { -1, 1, true, "B Min / D Maj" },
        { 25, 2, true, "C# Dorian" },
        { INT_MIN, 0, true, "E Maj / C# Min" },
        { INT_MAX, 1, false, "G Min / Bb Maj" },
        { 9, 15, true, "A" },
        { 9, -1, true, "A" },
        { 14, 99, false, "D" },
    };

    for (const auto& c : damaged)
        EXPECT_EQ (getScaleName (c.root, c.type, c.sharps), juce::String (c.expected)) << "root " << c.root << " type " << c.type;

    // An out-of-range type has an empty type name, so the full name shows the root alone.
    EXPECT_TRUE (getScaleTypeName (15).isEmpty());
    EXPECT_TRUE (getScaleTypeName (-1).isEmpty());
}

TEST (ScaleNames, BandPropertiesAreNamedByBand)
{
    // The band index is appended after an underscore to the property's base name.
    EXPECT_EQ (rootNoteSelectionPropertyId (4).toString(), "node_root_note_selection_4");
    EXPECT_EQ (keySelectionPropertyId (0).toString(), "node_key_selection_0");
}
