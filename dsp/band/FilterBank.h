#pragma once

#include "dsp/filters/BiquadFilter.h"
#include "dsp/band/DynamicNoteChain.h"
#include "dsp/band/FilterTypes.h"
#include "dsp/filters/HighOrderFilter.h"
#include "dsp/filters/SectionCascade.h"
#include "dsp/dynamics/DynamicGain.h"
#include "dsp/dynamics/NoteEnvelope.h"
#include "dsp/dynamics/SnapshotFifo.h"

#include <array>
#include <optional>

/** One EQ band: every filter the band can need in any of its nine modes, of which the selected
    mode's sub-filters are switched on, processed in place on the stereo signal or on its mid or
    side part, and optionally band-limited for soloing.

    The Effect runs six of these on the audio thread; the EQ graph keeps six more on the message
    thread only to ask them for magnitude responses. Every setter redesigns a section only when a
    value really changes, so a band can be reconfigured every block at no cost.

    The sub-filters are the bank's own: others set them through the setters and may look at them
    only through the read-only views below.
*/
class FilterBank : public MixableEffectBase
{
public:
    static constexpr int numGridNotes = EqualiserNoteGrid::numNotes;

    FilterBank();

    void setFilterMode (int newMode);
    void setFrequency (int forMode, float hz);
    void setGain (int forMode, float decibels);
    void setQ (int forMode, float newQ);
    void setFilterOrder (int newOrder);

    void setNoteEnabled (int note, bool on);

    /** Leaves a note as switching every note on and then this one on or off would (what
        setFilterMode does to the notes of a harmonic mode, followed by setNoteEnabled), without
        touching the other notes: a note left off whose fade-out is still under way starts it
        again from where it stands, and a silent one stays as it is. */
    void selectNote (int note, bool on);
    void setNoteFrequency (int note, float hz);
    void setNoteGain (int note, float decibels);
    void setNoteQ (int note, float newQ);

    void setSolo (bool on);
    void setSoloEdge (int which, float hz);
    void setStereoMode (int newStereoMode);

    /** The detector input of the next block (not owned; nullptr: the band's own signal). Call it
        before every block: it marks where the block starts in the detector input, which a block
        longer than prepared then follows part by part. Only its first channels, as many as the
        bank was prepared with, and only the samples it has, are read; missing samples count as
        silence. */
    void setSidechainBuffer (juce::AudioBuffer<float>* buffer) noexcept
    {
        sidechainBuffer = buffer;
        sidechainPosition = 0;
    }

    /** Whether dynamic notes may run together (the default: four at a time side by side, a
        segment or a sample apart, or over the shortest stretches all of them sample by sample)
        or must run one after the other. Both give the same output, bit for bit; the second is
        there to compare them against each other. */
    void setNotesSideBySide (bool allowed) noexcept                         { notesSideBySide = allowed; }

    /** From the next block, modes 2..8 take the level-driven branch. The sections only that
        branch runs (the band's detector, its dynamic peak and shelves) follow the band's values
        in their designs only while it is on. */
    void setDynamic (bool on);
    void setThreshold (float decibels) noexcept;
    void setRatio (float newRatio) noexcept;
    void setAttack (float milliseconds);
    void setRelease (float milliseconds);

    float getThreshold() const noexcept             { return threshold; }
    float getRatio() const noexcept                 { return ratio; }
    float getAttack() const noexcept                { return attack; }
    float getRelease() const noexcept               { return release; }

    /** The dynamic gain in dB for a static gain and a detected level, with this band's threshold
        and ratio. */
    float computeDynamicGain (float staticGainDb, float levelDb) const noexcept;

    /** Message thread: consumes the coefficient snapshots written in about elapsedMs (one per
        0.75 ms) of a note's dynamic filter, or of the band's with note -1, and returns the newest
        of them, or nothing when none was waiting. A ring comes into being at its first read,
        which therefore returns nothing; banks that are never read keep no rings. */
    std::optional<CoefficientSnapshot> readSnapshot (int note, float elapsedMs);

    float getNoteFrequency (int note) const noexcept;
    bool isNoteEnabled (int note) const noexcept;
    float getNoteGain (int note) const noexcept;
    float getGain() const noexcept                  { return gain; }
    bool isDynamic() const noexcept                 { return dynamic; }
    int getFilterMode() const noexcept              { return mode; }
    int getStereoMode() const noexcept              { return stereoMode; }
    int getFilterOrder() const noexcept             { return order; }
    bool isSoloed() const noexcept                  { return solo; }
    int getUpdateInterval() const noexcept          { return updateInterval; }

    /** True when a note's tuned frequency lies where its filter is run: from 19 Hz up to just
        below half the sample rate. Notes outside are skipped (and still drawn). */
    bool isNoteInProcessedRange (int note) const noexcept;

    /** How many sections this bank's whole work on the next stereo block comes to when that work
        is only settled sections in series (see SectionCascade), or -1 when it is anything more:
        a moving ramp, a mix, mid/side, dynamics, soloing or shelves. */
    int countSteadySections (int numChannels, int numSamples) noexcept;

    /** Hands this bank's sections for the next block to a cascade, in the order the bank would
        run them, and does the block's bookkeeping, instead of processing the block. Only after
        countSteadySections said the block allows it, and with room for that many sections. */
    void appendSteadySections (SectionCascade& cascade, int numSamples) noexcept;

    /** True when the bank would leave the next stereo block exactly as it is: it is steady and
        every section it runs (its shelves too) is flat with a settled history. */
    bool isAtRest (int numChannels, int numSamples) noexcept;

    /** Instead of processing a block at rest: the samples stay as they are and each section's
        history becomes what passing them through would have left. Only after isAtRest said so. */
    void passAtRest (float* const* channels, int numSamples) noexcept;

    /** As the base's, and the per-block checks look at the band again. */
    void setMix (double percent);
    bool setEnabled (bool on) override;

    //==============================================================================
    /** Read-only views of the sub-filters, for drawing, measuring and testing. A note outside
        the grid is clamped onto it. */
    const BiquadFilter& getPeakSection() const noexcept                 { return peak; }
    const BiquadFilter& getDynamicPeakSection() const noexcept          { return peakDynamic; }
    const BiquadFilter& getDetectorSection() const noexcept             { return detector; }
    const BiquadFilter& getNotePeak (int note) const noexcept           { return notePeaks[gridIndex (note)]; }
    const BiquadFilter& getNoteDynamicPeak (int note) const noexcept    { return noteDynamicPeaks[gridIndex (note)]; }
    const BiquadFilter& getNoteDetector (int note) const noexcept       { return noteDetectors[gridIndex (note)]; }
    const HighOrderFilter& getLowCut() const noexcept                   { return lowCut; }
    const HighOrderFilter& getHighCut() const noexcept                  { return highCut; }

    /** The solo band-limit's edges: 0 its high-pass at the lower edge, 1 its low-pass. */
    const HighOrderFilter& getSoloEdgeFilter (int which) const noexcept { return which == 0 ? soloLow : soloHigh; }

    /** A shelf's two members (a magic shelf gives one of them half the gain), static or dynamic. */
    const std::array<BiquadFilter, 2>& getShelfMembers (bool highShelf, bool dynamicMembers) const noexcept
    {
        return highShelf ? (dynamicMembers ? highShelvesDynamic : highShelves)
                         : (dynamicMembers ? lowShelvesDynamic : lowShelves);
    }

    /** A note's level follower, or with note -1 the band's own. */
    const NoteEnvelope& getEnvelope (int note) const noexcept           { return note < 0 ? envelope : noteEnvelopes[gridIndex (note)]; }

    /** The ring of a note's dynamic-filter snapshots, or with note -1 the band's own. */
    const OnDemandSnapshotFifo& getSnapshotRing (int note) const noexcept { return note < 0 ? snapshots : noteSnapshots[gridIndex (note)]; }

    /** The detector input handed over for the next block (nullptr: the band's own signal). */
    const juce::AudioBuffer<float>* getSidechainBuffer() const noexcept { return sidechainBuffer; }

    /** Visits the sections whose product is the band's drawn response in its current mode:
        the enabled stages of a cut, the shelf member that carries the full gain (side picks the
        other, half-gain member of a magic shelf), the peak, or every enabled note peak that does
        not merely pass its input. */
    template <typename Visit>
    void forEachResponseSection (bool side, Visit&& visit) const
    {
        switch (mode)
        {
            case FilterMode::lowCut:
            case FilterMode::highCut:
                for (const auto& stage : (mode == FilterMode::lowCut ? lowCut : highCut).stages)
                    if (stage.isEnabled())
                        visit (stage);

                return;

            case FilterMode::lowShelf:
            case FilterMode::magicLowShelf:     visit (lowShelves[(gain >= 0.0f ? side : ! side) ? 1 : 0]); return;
            case FilterMode::highShelf:
            case FilterMode::magicHighShelf:    visit (highShelves[(gain >= 0.0f ? ! side : side) ? 1 : 0]); return;
            case FilterMode::peak:              visit (peak); return;

            default:
                for (const auto& notePeak : notePeaks)
                    if (notePeak.isEnabled() && ! notePeak.isIdentity())
                        visit (notePeak);

                return;
        }
    }

    /** Linear magnitude for drawing: the band's filter of the current mode, or with note >= 0 in
        the harmonic modes that note's filter; side picks the half-gain member of a magic shelf. */
    float getMagnitudeForFrequency (float hz, int note = -1, bool side = false) const;

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    int updateInterval = 16;
    int updatePhase = 0;
    int mode = FilterMode::harmonicPeak;
    int stereoMode = StereoMode::stereo;
    juce::AudioBuffer<float> asideBuffer;

    HighOrderFilter soloLow, soloHigh;

    std::array<BiquadFilter, numGridNotes> notePeaks;
    std::array<BiquadFilter, numGridNotes> noteDetectors;
    std::array<BiquadFilter, numGridNotes> noteDynamicPeaks;
    std::array<float, numGridNotes> noteGains {};

    float gain = 0.0f;
    HighOrderFilter lowCut, highCut;
    BiquadFilter peak, peakDynamic, detector;
    std::array<BiquadFilter, 2> lowShelves, highShelves, lowShelvesDynamic, highShelvesDynamic;

    std::array<NoteEnvelope, numGridNotes> noteEnvelopes;
    NoteEnvelope envelope;
    std::array<OnDemandSnapshotFifo, numGridNotes> noteSnapshots;
    OnDemandSnapshotFifo snapshots;

    /** The gain laws of the notes and of the band, kept while their settings hold. */
    std::array<CachedGainLaw, numGridNotes> noteLaws;
    CachedGainLaw bandLaw;

    juce::AudioBuffer<float>* sidechainBuffer = nullptr;
    bool notesSideBySide = true;

    /** The shortest stretch whose dynamic notes run side by side a sample apart, and the longest
        whose notes run sample by sample in one chain (with or without wide lanes: beyond it, the
        chain's one long dependency from note to note costs more than a pass per note). */
    static constexpr int minStaggeredStretch = 8;
    static constexpr int maxChainedStretch = minStaggeredStretch - 1;
    bool dynamic = false;
    float threshold = 0.0f;
    float attack = 1.0f;
    float release = 1000.0f;
    float ratio = 4.0f;
    int order = 1;
    bool solo = false;

    /** Notes that may have work to do (enabled, fading or with a bypass callback pending). The
        static loop visits only these, so a band with few notes does not touch 137 filters. */
    std::array<bool, numGridNotes> notePending {};
    int numPendingNotes = 0;

    void markNotePending (size_t note) noexcept
    {
        numPendingNotes += notePending[note] ? 0 : 1;
        notePending[note] = true;
    }

    void clearNotePending (size_t note) noexcept
    {
        numPendingNotes -= notePending[note] ? 1 : 0;
        notePending[note] = false;
    }

    void markAllNotesPending() noexcept
    {
        notePending.fill (true);
        numPendingNotes = numGridNotes;
    }

    /** The detector's work copy of its input, and the mean absolute detector output per sample. */
    juce::AudioBuffer<float> detectorScratch;
    std::vector<float> detectorLevels;

    /** How far into the sidechain buffer this block has got: a long block reaches processEffect
        in parts. */
    int sidechainPosition = 0;

    /** What the per-block checks found: the sections in series (when inSeries) and the shelves,
        and whether all of them pass their input. It holds while valid: every setter, a new
        preparation and every block the bank runs itself make it invalid. Which sections it
        lists holds while built: only a new design leaves that as it is, so that only the checks
        of what the sections pass run again. */
    struct SteadyPlan
    {
        static constexpr int maxSections = numGridNotes + 2 * HighOrderFilter::maxStages + 1;

        bool valid = false;
        bool built = false;
        bool inSeries = false;
        bool atRest = false;
        int numSections = 0;
        int numShelves = 0;
        std::array<BiquadFilter*, (size_t) maxSections> sections {};
        std::array<BiquadFilter*, 4> shelves {};
    };

    SteadyPlan plan;

    /** The dynamic notes of a short block when every note that has work to do runs sample by
        sample in one chain: kept from block to block while it holds. Every setter (through
        invalidatePlan) and a new preparation make it invalid, and it is only made at all in a
        block where no note ran on its own, that is none was fading or ramping. */
    struct ChainPlan
    {
        bool valid = false;
        int numNotes = 0;

        /** The longest stretch every section of the chain takes at once: its shortest prepared block. */
        int longestStretch = 0;

        /** The band's law settings the notes' laws were made with. */
        float threshold = 0.0f, ratio = 0.0f;

        std::array<DynamicNoteChain::Note, (size_t) numGridNotes> notes {};
    };

    ChainPlan chainPlan;

    /** After a change of the set of sections the bank runs: the plan is made anew. */
    void invalidatePlan() noexcept
    {
        plan.valid = plan.built = false;
        chainPlan.valid = false;
    }

    /** After a change within the sections: the plan's checks run again, and the chain is made anew. */
    void invalidatePlanChecks() noexcept
    {
        plan.valid = false;
        chainPlan.valid = false;
    }

    void checkPlan() noexcept;

    bool chainPlanHolds (int numSamples) const noexcept;
    bool blockFitsSteadyPath (int numChannels, int numSamples) const noexcept;
    bool addSteadyCut (HighOrderFilter& cut) noexcept;
    void updatePlan() noexcept;
    const SteadyPlan& getPlan() noexcept;

    static bool isValidNote (int note) noexcept { return note >= 0 && note < numGridNotes; }
    static size_t gridIndex (int note) noexcept  { return (size_t) juce::jlimit (0, numGridNotes - 1, note); }

    void processBlock (juce::AudioBuffer<float>& buffer);
    void advanceSidechain (int numSamples) noexcept;
    void processStaticBranch (juce::AudioBuffer<float>& buffer, int firstShelfMember);
    void processDynamicBranch (juce::AudioBuffer<float>& buffer);

    /** One stretch of audio for the dynamic steps: at most two channels and at most the
        detector scratch's length, with its position in the detector input. */
    struct DynamicChunk
    {
        float* channels[2] {};
        int numChannels = 0;
        int numSamples = 0;
        int detectorStart = 0;
    };

    void processDynamicNote (int note, const DynamicChunk& chunk);
    void processDynamicNotes (const DynamicChunk& chunk, double highest);
    void processDynamicPeak (const DynamicChunk& chunk);
    void processDynamicShelves (const DynamicChunk& chunk);
    void processDynamicFilter (BiquadFilter& filter, BiquadFilter& levelDetector, NoteEnvelope& follower,
                               float staticGain, CachedGainLaw& law, OnDemandSnapshotFifo& ring, const DynamicChunk& chunk);
    void detectLevels (BiquadFilter& levelDetector, const DynamicChunk& chunk);

    /** How many channels the detectors hear over a chunk: of the sidechain when there is one,
        else of the chunk itself, and no more than the detectors keep state for. */
    int detectorSourceChannels (const DynamicChunk& chunk) const noexcept;

    /** Copies what the detectors hear over a chunk into the detector scratch, that many
        channels: the sidechain (silence past the end of a short sidechain block) or the chunk's
        own audio. */
    void fillDetectorScratch (const DynamicChunk& chunk, int sourceChannels) noexcept;

    template <typename OnUpdate, typename OnAudio>
    void followLevels (NoteEnvelope& follower, const BlockGainLaw& law, int numSamples, OnUpdate&& onUpdate, OnAudio&& onAudio);

    /** One section over a stretch: straight into its filter when it is steady, else through
        its block template. */
    static void runSection (BiquadFilter& filter, float* const* channels, int numChannels, int numSamples);

    static void processSegment (BiquadFilter& filter, float* const* channels, int numChannels, int start, int numSamples);
    void processStaticShelves (juce::AudioBuffer<float>& buffer, int firstShelfMember);
    void processSolo (juce::AudioBuffer<float>& buffer);

    static void run (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);

    bool isNoteRun (size_t note, double highest) const noexcept;
    void processNotes (juce::AudioBuffer<float>& buffer);

    SectionCascade noteCascade;
    static void writeSnapshot (OnDemandSnapshotFifo& ring, const BiquadFilter& filter) noexcept;

    std::array<NoteEnvelope*, numGridNotes + 1> allEnvelopes() noexcept;
    std::array<BiquadFilter*, 6> dynamicOnlySections() noexcept;

    JUCE_DECLARE_NON_COPYABLE (FilterBank)
};
