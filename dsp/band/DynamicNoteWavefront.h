#pragma once

#include "dsp/dynamics/DynamicGain.h"
#include "dsp/dynamics/NoteEnvelope.h"
#include "dsp/dynamics/SnapshotFifo.h"
#include "dsp/filters/BiquadFilter.h"

/** Up to four consecutive dynamic notes of a bank run side by side over one stretch of stereo
    audio, with exactly the arithmetic of running them one after the other.

    Each note is a detector, the gain law, a level follower and the note's peak filter; a note
    hears what the notes before it left in the audio (or the detector input, when given). The
    stretch falls into segments at the update samples, the same for every note, and note k works
    one segment behind note k - 1, on the samples that note wrote in the step before. Within a
    step each stage runs as its own short loop over the four notes' lanes, so the four notes'
    recursions fill the processor's pipelines together instead of waiting on one another. When
    the notes hear a detector input of their own rather than the audio, their detectors and
    followers run first over the whole stretch, on the same samples, and only the filters run
    one segment apart.

    Every lane does the same operations in the same order as the one-note code, so the output is
    bit for bit the same: the follower's gain is taken at the same update samples, a section that
    passes its input passes it for the same segments, and state is cleaned at the same segment
    ends.

    A stretch too short for whole segments to overlap runs with note k one sample behind note
    k - 1 instead (processStaggered), with the same arithmetic per note.

    Only for notes whose filter and detector are steady (switched on, fully wet, no ramp moving)
    over a stretch no longer than their prepared block size, and on machines with 256-bit lanes.
*/
class DynamicNoteWavefront
{
public:
    static constexpr int maxNotes = 4;

    /** The longest segment between updates that the notes hand on from step to step. */
    static constexpr int maxSegmentLength = 256;

    /** The fewest and the most segments a stretch may fall into to be run here. */
    static constexpr int minimumSegments = 4;
    static constexpr int maxSegments = 512;

    struct Note
    {
        BiquadFilter* filter = nullptr;
        BiquadFilter* detector = nullptr;
        NoteEnvelope* follower = nullptr;
        OnDemandSnapshotFifo* ring = nullptr;

        /** The note's gain law with the band's settings. */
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

    /** True when this machine runs the side-by-side code. */
    static bool isAvailable() noexcept;

    /** True when a stretch of this length, with updates this far apart, can run here. */
    static bool fitsStretch (int numSamples, int updateInterval) noexcept;

    /** True when a note's sections allow it to run here for a stretch of this length. */
    static bool canRun (const BiquadFilter& filter, const BiquadFilter& detector, int numSamples) noexcept;

    /** Runs 1..maxNotes notes, in their order, over the stretch. Only when isAvailable() and
        fitsStretch() said so, and canRun() for every one of the notes. */
    static void process (const Note* notes, int numNotes, const Stretch& stretch) noexcept;

    /** The same for a stretch too short for whole segments to overlap: note k works one sample
        behind note k - 1 instead of one segment, on what that note left at the same sample, so
        the four lanes are busy for all but the first and last three samples. Each lane updates
        and cleans at its own samples, as the note would on its own. Only when isAvailable() said
        so, and canRun() for every one of the notes. */
    static void processStaggered (const Note* notes, int numNotes, const Stretch& stretch) noexcept;

    /** What the lanes take from a note's follower: its hold and output, and its release and
        attack coefficients. */
    static void readFollower (const NoteEnvelope& follower, double (&values)[4]) noexcept;

    /** Gives a note's follower its hold and output back, and cleans its detector, which ran over
        the whole stretch as one block. */
    static void finishNote (const Note& note, double held, double out) noexcept;
};
