/*
 * Checks the scale model against expected results built separately from it. Step patterns become
 * interval lists, note names are parsed into pitch-class sets, and detected-key numbers map to a
 * type, a root and toggles. Small helpers turn each query result into a std::set of pitch classes,
 * so membership queries, toggle arrays and hand-written note lists can be compared directly. The
 * last test ties the state defaults to the model, so a change to either side shows up here.
 */
#include "processor/music/ScaleModel.h"
#include "processor/state/StateDefaults.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Note names to pitch classes, written out by hand so that the expected sets are independent
// of the table under test.
int pitchClassOfName (const std::string& name)
{
    // Enharmonic spellings map to the same class, including those that cross a letter: Cb is 11,
    // Fb is 4 and E# is 5. The F# major and Eb minor cases need these.
    static const std::vector<std::pair<std::string, int>> names {
        { "Cb", 11 }, { "C", 0 }, { "C#", 1 }, { "Db", 1 }, { "D", 2 }, { "D#", 3 }, { "Eb", 3 },
        { "E", 4 }, { "Fb", 4 }, { "E#", 5 }, { "F", 5 }, { "F#", 6 }, { "Gb", 6 }, { "G", 7 },
        { "G#", 8 }, { "Ab", 8 }, { "A", 9 }, { "A#", 10 }, { "Bb", 10 }, { "B", 11 }
    };

    for (const auto& [noteName, pitchClass] : names)
        if (noteName == name)
            return pitchClass;

    // An unknown name fails the test but still returns -100. That value lies outside 0 to 11, so
    // the set it lands in can never equal a correct expectation.
    ADD_FAILURE() << "unknown note name " << name;
    return -100;
}

// Names are split on whitespace. A repeated name, or two spellings of one note, collapse into a
// single member of the set.
std::set<int> pitchClassesOf (const std::string& noteNames)
{
    std::set<int> result;
    std::istringstream stream (noteNames);

    for (std::string name; stream >> name;)
        result.insert (pitchClassOfName (name));

    return result;
}

// Asks the model once for each pitch class from 0 to 11, so this set comes from isNoteInScale
// alone and not from getNoteToggles.
std::set<int> membersOf (int root, int scaleType)
{
    std::set<int> result;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (ScaleModel::isNoteInScale (root, pitchClass, scaleType))
            result.insert (pitchClass);

    return result;
}

// Collects the indexes of the toggles that are set, so they compare with sets built from note
// names.
std::set<int> togglesOn (const ScaleModel::NoteToggles& toggles)
{
    std::set<int> result;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (toggles[(size_t) pitchClass])
            result.insert (pitchClass);

    return result;
}

// Pairs a scale type with its steps in degree order. The steps must add up to one octave of 12,
// which the first test checks before it uses them.
struct StepPattern
{
    int scaleType;
    std::vector<int> steps; // semitones between neighbouring degrees, returning to the octave
};

// Holds one pattern for each scale type. The first test requires the count to equal numScaleTypes,
// so a type added without a pattern here fails it.
const std::vector<StepPattern> stepPatterns {
    { ScaleModel::major,            { 2, 2, 1, 2, 2, 2, 1 } },
    { ScaleModel::minor,            { 2, 1, 2, 2, 1, 2, 2 } },
    { ScaleModel::dorian,           { 2, 1, 2, 2, 2, 1, 2 } },
    { ScaleModel::phrygian,         { 1, 2, 2, 2, 1, 2, 2 } },
    { ScaleModel::lydian,           { 2, 2, 2, 1, 2, 2, 1 } },
    { ScaleModel::mixolydian,       { 2, 2, 1, 2, 2, 1, 2 } },
    { ScaleModel::locrian,          { 1, 2, 2, 1, 2, 2, 2 } },
    { ScaleModel::minorBlues,       { 3, 2, 1, 1, 3, 2 } },
    { ScaleModel::minorPentatonic,  { 3, 2, 2, 3, 2 } },
    { ScaleModel::majorPentatonic,  { 2, 2, 3, 2, 3 } },
    { ScaleModel::harmonicMinor,    { 2, 1, 2, 2, 1, 3, 1 } },
    { ScaleModel::harmonicMajor,    { 2, 2, 1, 2, 1, 3, 1 } },
    { ScaleModel::melodicMinor,     { 2, 1, 2, 2, 2, 2, 1 } },
    { ScaleModel::phrygianDominant, { 1, 3, 1, 2, 1, 2, 2 } },
    { ScaleModel::wholeTone,        { 2, 2, 2, 2, 2, 2 } }
};
} // namespace

TEST (ScaleModelIntervals, EveryTypeListsItsStepPatternThenUnusedPlaces)
{
    ASSERT_EQ (stepPatterns.size(), (size_t) ScaleModel::numScaleTypes);

    for (const auto& pattern : stepPatterns)
    {
        SCOPED_TRACE ("scale type " + std::to_string (pattern.scaleType));
        ASSERT_EQ (std::accumulate (pattern.steps.begin(), pattern.steps.end(), 0), 12);

        // Builds the expected list: each degree's place holds the running sum of the steps before
        // it, and places past the last degree stay -1. For major, 0 2 4 5 7 9 11 fill places 0 to
        // 6 and places 7 to 11 hold -1. The final sum, 12, is never stored, because the offset is
        // written before the step is added.
        ScaleModel::IntervalList expected;
        expected.fill (-1);

        for (size_t degree = 0, offset = 0; degree < pattern.steps.size(); ++degree)
        {
            expected[degree] = (int) offset;
            offset += (size_t) pattern.steps[degree];
        }

        EXPECT_EQ (ScaleModel::getScaleIntervals (pattern.scaleType), expected);
    }
}

TEST (ScaleModelIntervals, UnknownTypesHoldOnlyTheRoot)
{
    // Known types have lists that start with 0. An unknown type's list instead has its single 0 in
    // the last place and -1 everywhere else.
    const ScaleModel::IntervalList rootOnly { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0 };

    // Negative values, and 15 and 16 just past the count of step patterns, are all treated as
    // unknown.
    for (auto type : { -100, -1, 15, 16, 1000 })
    {
        SCOPED_TRACE ("scale type " + std::to_string (type));
        EXPECT_EQ (ScaleModel::getScaleIntervals (type), rootOnly);
        EXPECT_EQ (membersOf (4, type), std::set<int> { 4 });
    }
}

TEST (ScaleModelMembership, ScalesOnSeveralRootsHoldTheirNotes)
{
    struct Case { int scaleType; std::string root; std::string notes; };

    // Each case is checked twice below, through isNoteInScale and through getNoteToggles, so the
    // two paths must agree on every root.
    const std::vector<Case> cases {
        { ScaleModel::major,            "C",  "C D E F G A B" },
        { ScaleModel::major,            "F#", "F# G# A# B C# D# E#" },
        { ScaleModel::major,            "Bb", "Bb C D Eb F G A" },
        { ScaleModel::minor,            "A",  "A B C D E F G" },
        { ScaleModel::minor,            "Eb", "Eb F Gb Ab Bb Cb Db" },
        { ScaleModel::dorian,           "D",  "D E F G A B C" },
        { ScaleModel::dorian,           "G",  "G A Bb C D E F" },
        { ScaleModel::phrygian,         "E",  "E F G A B C D" },
        { ScaleModel::phrygian,         "C#", "C# D E F# G# A B" },
        { ScaleModel::lydian,           "F",  "F G A B C D E" },
        { ScaleModel::lydian,           "C",  "C D E F# G A B" },
        { ScaleModel::mixolydian,       "G",  "G A B C D E F" },
        { ScaleModel::mixolydian,       "Ab", "Ab Bb C Db Eb F Gb" },
        { ScaleModel::locrian,          "B",  "B C D E F G A" },
        { ScaleModel::locrian,          "E",  "E F G A Bb C D" },
        { ScaleModel::minorBlues,       "A",  "A C D Eb E G" },
        { ScaleModel::minorBlues,       "E",  "E G A Bb B D" },
        { ScaleModel::minorPentatonic,  "A",  "A C D E G" },
        { ScaleModel::minorPentatonic,  "F#", "F# A B C# E" },
        { ScaleModel::majorPentatonic,  "C",  "C D E G A" },
        { ScaleModel::majorPentatonic,  "Eb", "Eb F G Bb C" },
        { ScaleModel::harmonicMinor,    "A",  "A B C D E F G#" },
        { ScaleModel::harmonicMinor,    "D",  "D E F G A Bb C#" },
        { ScaleModel::harmonicMajor,    "C",  "C D E F G Ab B" },
        { ScaleModel::harmonicMajor,    "G",  "G A B C D Eb F#" },
        { ScaleModel::melodicMinor,     "C",  "C D Eb F G A B" },
        { ScaleModel::melodicMinor,     "B",  "B C# D E F# G# A#" },
        { ScaleModel::phrygianDominant, "E",  "E F G# A B C D" },
        { ScaleModel::phrygianDominant, "A",  "A Bb C# D E F G" },
        { ScaleModel::wholeTone,        "C",  "C D E F# G# A#" },
        { ScaleModel::wholeTone,        "C#", "C# D# F G A B" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root + " scale type " + std::to_string (c.scaleType));
        const auto root = pitchClassOfName (c.root);
        const auto expected = pitchClassesOf (c.notes);

        EXPECT_EQ (membersOf (root, c.scaleType), expected);
        EXPECT_EQ (togglesOn (ScaleModel::getNoteToggles (root, c.scaleType)), expected);
    }
}

TEST (ScaleModelMembership, SingleQueries)
{
    struct Case { int root; int pitchClass; int scaleType; bool expected; };

    // Roots wrap modulo 12, so -3 and 21 both act as 9. A pitch class outside 0 to 11 is not
    // wrapped and simply counts as not a member.
    const std::vector<Case> cases {
        { 9, 0, ScaleModel::minor, true },    // C lies in A minor
        { 9, 1, ScaleModel::minor, false },   // C# does not
        { 0, 6, ScaleModel::lydian, true },   // F# lies in C Lydian
        { 0, 6, ScaleModel::major, false },
        { 0, 0, 99, true },                   // unknown type: the root only
        { 0, 2, 99, false },
        { -3, 0, ScaleModel::minor, true },   // a root of -3 names A
        { 21, 1, ScaleModel::minor, false },  // and so does 21
        { 21, 2, ScaleModel::minor, true },
        { 0, 12, ScaleModel::major, false },  // 12 is no pitch class
        { 0, -12, ScaleModel::major, false }
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScaleModel::isNoteInScale (c.root, c.pitchClass, c.scaleType), c.expected)
            << "root " << c.root << ", pitch class " << c.pitchClass << ", type " << c.scaleType;
}

TEST (ScaleModelDetectedKeys, KeysGiveTypeRootAndToggles)
{
    struct Case { int key; int scaleType; std::string root; std::string notes; };

    // Keys 0 to 11 are major scales on that root. Keys 12 to 23 are minor scales on the key minus
    // 12: for example, key 15 gives minor on 3, spelled Eb here.
    const std::vector<Case> cases {
        { 0,  ScaleModel::major, "C",  "C D E F G A B" },
        { 6,  ScaleModel::major, "F#", "F# G# A# B C# D# E#" },
        { 11, ScaleModel::major, "B",  "B C# D# E F# G# A#" },
        { 12, ScaleModel::minor, "C",  "C D Eb F G Ab Bb" },
        { 15, ScaleModel::minor, "Eb", "Eb F Gb Ab Bb Cb Db" },
        { 21, ScaleModel::minor, "A",  "A B C D E F G" },
        { 23, ScaleModel::minor, "B",  "B C# D E F# G A" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("key " + std::to_string (c.key));
        const auto selection = ScaleModel::getScaleForDetectedKey (c.key);

        EXPECT_TRUE (ScaleModel::isDetectedKey (c.key));
        EXPECT_TRUE (selection.hasKey());
        EXPECT_EQ (selection.scaleType, c.scaleType);
        EXPECT_EQ (selection.root, pitchClassOfName (c.root));
        EXPECT_EQ (togglesOn (ScaleModel::getNoteTogglesForDetectedKey (c.key)), pitchClassesOf (c.notes));
    }
}

// Any value outside 0 to 23 is no key. The selection falls back to major with root -1, and every
// toggle is off.
TEST (ScaleModelDetectedKeys, ValuesThatAreNoKeyGiveNoRoot)
{
    for (auto key : { -1, -2, 24, 25, 1000 })
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        const auto selection = ScaleModel::getScaleForDetectedKey (key);

        EXPECT_FALSE (ScaleModel::isDetectedKey (key));
        EXPECT_FALSE (selection.hasKey());
        EXPECT_EQ (selection, (ScaleModel::ScaleSelection { ScaleModel::major, -1 }));
        EXPECT_TRUE (togglesOn (ScaleModel::getNoteTogglesForDetectedKey (key)).empty());
    }
}

TEST (ScaleModelDetectedKeys, RelativeMajorAndMinorShareTheirToggles)
{
    for (int root = 0; root < 12; ++root)
    {
        // The relative minor lies 9 semitones above the major root. For root 0, (0 + 9) % 12 is 9
        // and the key is 12 + 9 = 21, which is A minor; its toggles match C major, but its
        // selection differs.
        const auto relativeMinorKey = 12 + (root + 9) % 12;
        EXPECT_EQ (ScaleModel::getNoteTogglesForDetectedKey (root),
                   ScaleModel::getNoteTogglesForDetectedKey (relativeMinorKey))
            << "major root " << root;
        EXPECT_NE (ScaleModel::getScaleForDetectedKey (root),
                   ScaleModel::getScaleForDetectedKey (relativeMinorKey));
    }
}

TEST (ScaleModelDefaults, TheDefaultTogglesAreTheNotesOfTheDefaultScale)
{
    // The model's toggles for the default root and type must equal what StateDefaults::isNoteOn
    // reports, so the defaults cannot drift from the scale they name.
    const auto toggles = ScaleModel::getNoteToggles (StateDefaults::scaleRoot, StateDefaults::scaleType);

    for (int pitchClass = 0; pitchClass < ScaleModel::numPitchClasses; ++pitchClass)
        EXPECT_EQ (StateDefaults::isNoteOn (pitchClass), toggles[(size_t) pitchClass]) << "pitch class " << pitchClass;
}
