#pragma once

#include "dsp/band/DynamicNoteWavefront.h"
#include "dsp/band/FilterTypes.h"

/** Consecutive dynamic notes of a bank over a short stretch of stereo audio, run sample by
    sample: at each sample every note in turn detects, follows and filters, and hands its output
    straight on to the next note. A short block then costs what its samples cost, without a pass
    over the block (copies, tables, per-segment calls) for every note.

    Each note does the same operations in the same order as the one-note code, so the output is
    bit for bit the same: the detector hears the note's input (or the detector input, when
    given) and is cleaned at the end of the stretch, the follower's gain is taken at the same
    update samples, and the note's filter decides at each segment's start whether it passes its
    input and, where it computed, is cleaned at each segment's end.

    Only for notes whose filter and detector are steady over a stretch no longer than their
    prepared block size, and whose detector does not pass its input (see
    DynamicNoteWavefront::canRun).
*/
class DynamicNoteChain
{
public:
    static constexpr int maxNotes = EqualiserNoteGrid::numNotes;

    /** The same notes and stretches as the side-by-side code takes. */
    using Note = DynamicNoteWavefront::Note;
    using Stretch = DynamicNoteWavefront::Stretch;

    /** True when this build runs the chained code (it needs two double lanes). */
    static bool isAvailable() noexcept;

    /** Runs up to maxNotes notes, in their order, over the stretch. Only when isAvailable() said so. */
    static void process (const Note* notes, int numNotes, const Stretch& stretch) noexcept;
};
