#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The musical scale model shared by the key detection, the scale selector and the scale slots.

    Pitch classes and roots are 0..11 with 0 = C (C, C#/Db, D ... B, the order of a band's
    twelve note toggles). Scale types are 0..14 in the order of ScaleType. A detected key is
    -1 (none found), 0..11 for the major keys C..B or 12..23 for the minor keys C..B.
    Everything here is pure and may run on any thread, the audio thread included.
*/
namespace ScaleModel
{
    enum ScaleType
    {
        major = 0,
        minor,
        dorian,
        phrygian,
        lydian,
        mixolydian,
        locrian,
        minorBlues,
        minorPentatonic,
        majorPentatonic,
        harmonicMinor,
        harmonicMajor,
        melodicMinor,
        phrygianDominant,
        wholeTone
    };

    constexpr int numPitchClasses = 12;
    constexpr int numScaleTypes = 15;
    constexpr int numDetectedKeys = 24;
    constexpr int noKey = -1;

    /** Twelve places: the semitone offsets of the scale from its root in ascending order,
        then -1 in every further place. An unknown type gives eleven -1 and a final 0, so
        only the root itself is a member.
    */
    using IntervalList = std::array<int, numPitchClasses>;

    /** One toggle per pitch class, index 0 = C. */
    using NoteToggles = std::array<bool, numPitchClasses>;

    /** A key as the UI shows it. root is -1 when no key was found (scaleType is then 0). */
    struct ScaleSelection
    {
        int scaleType = major;
        int root = noKey;

        bool hasKey() const noexcept    { return root != noKey; }

        bool operator== (const ScaleSelection& other) const noexcept
        {
            return scaleType == other.scaleType && root == other.root;
        }

        bool operator!= (const ScaleSelection& other) const noexcept    { return ! operator== (other); }
    };

    IntervalList getScaleIntervals (int scaleType) noexcept;

    /** True when pitchClass lies in the scale of that type built on root.
        root is taken modulo 12 (so a stray stored root still names a pitch class); a pitch
        class outside 0..11 is never a member.
    */
    bool isNoteInScale (int root, int pitchClass, int scaleType) noexcept;

    /** The twelve note toggles of the scale of that type on root (see isNoteInScale). */
    NoteToggles getNoteToggles (int root, int scaleType) noexcept;

    /** True for 0..23. Anything else, -1 included, means no key was found. */
    bool isDetectedKey (int key) noexcept;

    /** The scale type and root of a detected key: keys 0..11 give (major, key),
        keys 12..23 give (minor, key - 12); any other value gives (major, -1).
    */
    ScaleSelection getScaleForDetectedKey (int key) noexcept;

    /** The note toggles that a detected key sets; a value that is no key gives all off.
        Callers leave the toggles untouched when isDetectedKey (key) is false.
    */
    NoteToggles getNoteTogglesForDetectedKey (int key) noexcept;
}
