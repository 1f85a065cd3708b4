/*
 * Keeps no state, so every answer depends only on the arguments. getScaleIntervals picks a row of
 * semitone offsets by scale type, or a root-only list when the type is out of range. isNoteInScale
 * adds each offset to the wrapped root and compares the result modulo 12. getNoteToggles runs that
 * test for all twelve pitch classes. Detected keys 0..23 become a major or minor selection through
 * getScaleForDetectedKey, and getNoteTogglesForDetectedKey chains the two steps.
 */
#include "processor/music/ScaleModel.h"

namespace ScaleModel
{
namespace
{
    constexpr int unused = -1;

    // Rows follow the order of ScaleType, so the row index is the scale type; the -1 fillers pad
    // each row to twelve places.
    constexpr std::array<IntervalList, numScaleTypes> intervalTable {{
        {{ 0, 2, 4, 5, 7, 9, 11, unused, unused, unused, unused, unused }},
        {{ 0, 2, 3, 5, 7, 8, 10, unused, unused, unused, unused, unused }},
        {{ 0, 2, 3, 5, 7, 9, 10, unused, unused, unused, unused, unused }},
        {{ 0, 1, 3, 5, 7, 8, 10, unused, unused, unused, unused, unused }},
        {{ 0, 2, 4, 6, 7, 9, 11, unused, unused, unused, unused, unused }},
        {{ 0, 2, 4, 5, 7, 9, 10, unused, unused, unused, unused, unused }},
        {{ 0, 1, 3, 5, 6, 8, 10, unused, unused, unused, unused, unused }},
        {{ 0, 3, 5, 6, 7, 10, unused, unused, unused, unused, unused, unused }},
        {{ 0, 3, 5, 7, 10, unused, unused, unused, unused, unused, unused, unused }},
        {{ 0, 2, 4, 7, 9, unused, unused, unused, unused, unused, unused, unused }},
        {{ 0, 2, 3, 5, 7, 8, 11, unused, unused, unused, unused, unused }},
        {{ 0, 2, 4, 5, 7, 8, 11, unused, unused, unused, unused, unused }},
        {{ 0, 2, 3, 5, 7, 9, 11, unused, unused, unused, unused, unused }},
        {{ 0, 1, 4, 5, 7, 8, 10, unused, unused, unused, unused, unused }},
        {{ 0, 2, 4, 6, 8, 10, unused, unused, unused, unused, unused, unused }}
    }};

    // The single 0 sits in the last place, but isNoteInScale only looks for a non-negative offset,
    // so the root is the only member whatever its position.
    constexpr IntervalList rootOnly {{ unused, unused, unused, unused, unused, unused,
                                       unused, unused, unused, unused, unused, 0 }};

    int wrapPitchClass (int value) noexcept
    {
        // The extra add-and-modulo is needed because C++ % keeps the dividend's sign: -1 % 12 is
        // -1, +12 gives 11, % 12 gives 11; for 14 it gives 2.
        return ((value % numPitchClasses) + numPitchClasses) % numPitchClasses;
    }
}

IntervalList getScaleIntervals (int scaleType) noexcept
{
    if (scaleType < 0 || scaleType >= numScaleTypes)
        return rootOnly;

    return intervalTable[(size_t) scaleType];
}

bool isNoteInScale (int root, int pitchClass, int scaleType) noexcept
{
    if (pitchClass < 0 || pitchClass >= numPitchClasses)
        return false;

    const auto wrappedRoot = wrapPitchClass (root);

    // Example: root 9 with the minor row (0, 2, 3, 5, 7, 8, 10) matches pitch class 0 through
    // offset 3, since (9 + 3) % 12 = 0; the -1 fillers are skipped.
    for (auto offset : getScaleIntervals (scaleType))
        if (offset >= 0 && (wrappedRoot + offset) % numPitchClasses == pitchClass)
            return true;

    return false;
}

NoteToggles getNoteToggles (int root, int scaleType) noexcept
{
    NoteToggles toggles {};

    for (int pitchClass = 0; pitchClass < numPitchClasses; ++pitchClass)
        toggles[(size_t) pitchClass] = isNoteInScale (root, pitchClass, scaleType);

    return toggles;
}

bool isDetectedKey (int key) noexcept
{
    return key >= 0 && key < numDetectedKeys;
}

ScaleSelection getScaleForDetectedKey (int key) noexcept
{
    if (! isDetectedKey (key))
        return { major, noKey };

    // Key 14 is at least 12, so it gives minor with root 14 % 12 = 2; key 7 gives major with root
    // 7.
    return { key < numPitchClasses ? major : minor, key % numPitchClasses };
}

NoteToggles getNoteTogglesForDetectedKey (int key) noexcept
{
    // A value that is no key returns twelve false toggles without consulting the scale table.
    if (! isDetectedKey (key))
        return {};

    const auto selection = getScaleForDetectedKey (key);
    return getNoteToggles (selection.root, selection.scaleType);
}
}
