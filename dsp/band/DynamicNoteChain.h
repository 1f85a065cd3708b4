#pragma once

#include "dsp/band/FilterTypes.h"
#include "dsp/dynamics/DynamicGain.h"
#include "dsp/dynamics/NoteEnvelope.h"
#include "dsp/dynamics/SnapshotFifo.h"
#include "dsp/filters/BiquadFilter.h"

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

    struct Note
    {
        BiquadFilter* filter = nullptr;
        BiquadFilter* detector = nullptr;
        NoteEnvelope* follower = nullptr;
        OnDemandSnapshotFifo* ring = nullptr;
        const BlockGainLaw* law = nullptr;
    };

    struct Stretch
    {
        /** The stereo audio, filtered in place. */
        float* channels[2] {};

        /** What the detectors hear: two channels of numSamples, or nullptr for the audio itself. */
        const float* detectorInput[2] {};

        int numSamples = 0;
        int updateInterval = 1;

        /** Where the stretch starts in the update cycle: updates fall on the samples i with
            (i + updatePhase) a multiple of updateInterval. */
        int updatePhase = 0;
    };

    /** True when this build runs the chained code (it needs two double lanes). */
    static bool isAvailable() noexcept;

    /** Runs up to maxNotes notes, in their order, over the stretch. Only when isAvailable() said so. */
    static void process (const Note* notes, int numNotes, const Stretch& stretch) noexcept;
};
