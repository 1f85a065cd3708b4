/*
 * Sets up and configures one EQ band's sections. The constructor gives every note and band section
 * its type, base frequency and bypass callback. The setters send mode, frequency, gain and Q
 * values to the sections that use them and invalidate the cached plans: all of a plan when the set
 * of running sections changes, only its checks when a design changes. They also mark notes pending
 * so the static loop visits them again. prepareEffect prepares every section and follower and
 * sizes the scratch buffers and the update interval; readSnapshot lets the message thread drain
 * the coefficient rings.
 */
#include "dsp/band/FilterBank.h"

#include "dsp/dynamics/DynamicGain.h"

namespace
{
constexpr int soloOrder = 8;
// Stored as each note detector's q, so every note detector gets this same value whatever its
// centre frequency.
constexpr float noteDetectorBandwidthHz = 40.0f;

/** The interval between dynamic coefficient updates, about 0.75 ms (the constant is the
    single-precision value widened, so 48 kHz gives 37 samples). */
constexpr double dynamicUpdateSeconds = (double) 0.00075f;

/** The dynamic steps work through a block in parts of at least this many samples, even for a
    bank prepared without a block size. */
constexpr int minimumDetectorBlock = 64;

using ShelfMembers = std::array<BiquadFilter, 2>;

/** Gives a shelf's static and dynamic members the same design value: member 0 the first,
    member 1 the second. */
void setShelfMembers (ShelfMembers& members, ShelfMembers& dynamicMembers, void (BiquadFilter::*setter) (double),
                      double first, double second)
{
    // Walks the static array and then the dynamic one through the member-function pointer, so the
    // dynamic members always carry the same frequency or Q as the static ones.
    for (auto* pair : { &members, &dynamicMembers })
    {
        ((*pair)[0].*setter) (first);
        ((*pair)[1].*setter) (second);
    }
}
} // namespace

FilterBank::FilterBank()
{
    for (int n = 0; n < numGridNotes; ++n)
    {
        // All three sections of a note start on the grid's base frequency for that index.
        const auto base = (double) EqualiserNoteGrid::getBaseFrequency (n);
        auto& notePeak = notePeaks[(size_t) n];
        auto& noteDetector = noteDetectors[(size_t) n];
        auto& noteDynamicPeak = noteDynamicPeaks[(size_t) n];

        notePeak.type = BiquadFilter::peak;
        notePeak.frequency = base;

        noteDetector.type = BiquadFilter::bandPassBw;
        noteDetector.frequency = base;
        noteDetector.q = noteDetectorBandwidthHz;

        noteDynamicPeak.type = BiquadFilter::peak;
        noteDynamicPeak.frequency = base;

        // Clearing the history when the bypass callback fires means a note switched on again
        // starts from silence rather than from stale state.
        notePeak.onBypassed = [&notePeak] { notePeak.clearState(); };

        // A faded-out dynamic note returns to flat, and the graph's curve for it with it.
        noteDynamicPeak.onBypassed = [this, n]
        {
            auto& filter = noteDynamicPeaks[(size_t) n];
            filter.clearState();
            filter.setGainDecibels (0.0f);
            writeSnapshot (noteSnapshots[(size_t) n], filter);
            // The follower is reset too, so the note's next run starts from no detected level.
            noteEnvelopes[(size_t) n].reset();
        };
    }

    // The bank starts with dynamic off, so the dynamic-only sections start out holding their
    // designs.
    for (auto* section : dynamicOnlySections())
        section->holdDesigns (! dynamic);

    // The note followers and the band's follower all start in peak-hold mode with the default 1 ms
    // attack and 1000 ms release. They are reset only after those are set.
    for (auto* follower : allEnvelopes())
    {
        follower->mode = NoteEnvelope::peakHoldMode;
        follower->setAttack (attack);
        follower->setRelease (release);
        follower->reset();
    }

    soloLow.type = HighOrderFilter::highPass;
    soloLow.order = soloOrder;
    soloHigh.type = HighOrderFilter::lowPass;
    soloHigh.order = soloOrder;

    // The band starts unsoloed, so its band limits start switched off rather than fading out
    // from full wet over the first blocks.
    soloLow.setEnabled (false);
    soloHigh.setEnabled (false);

    lowCut.type = HighOrderFilter::highPass;
    highCut.type = HighOrderFilter::lowPass;

    // Cuts, the peaks and every shelf member clear their history when bypassed, as the static note
    // peaks do.
    for (auto* cut : { &lowCut, &highCut })
        cut->onBypassed = [cut] { cut->clearState(); };

    peak.type = BiquadFilter::matchedPeak;
    peakDynamic.type = BiquadFilter::matchedPeak;

    for (auto* filter : { &peak, &peakDynamic })
        filter->onBypassed = [filter] { filter->clearState(); };

    for (size_t i = 0; i < 2; ++i)
    {
        lowShelves[i].type = BiquadFilter::lowShelf;
        lowShelvesDynamic[i].type = BiquadFilter::lowShelf;
        highShelves[i].type = BiquadFilter::highShelf;
        highShelvesDynamic[i].type = BiquadFilter::highShelf;

        for (auto* shelf : { &lowShelves[i], &lowShelvesDynamic[i], &highShelves[i], &highShelvesDynamic[i] })
            shelf->onBypassed = [shelf] { shelf->clearState(); };
    }
}

void FilterBank::setFilterMode (int newMode)
{
    // A mode change changes which sections run, so the whole plan is rebuilt, not just its checks.
    invalidatePlan();

    // Out-of-range modes are clamped onto the first or last mode.
    mode = juce::jlimit (0, FilterMode::numModes - 1, newMode);

    const auto lowShelfOn = mode == FilterMode::lowShelf || mode == FilterMode::magicLowShelf;
    const auto highShelfOn = mode == FilterMode::highShelf || mode == FilterMode::magicHighShelf;
    const auto peakOn = mode == FilterMode::peak;
    const auto notesOn = FilterMode::isHarmonic (mode);

    lowCut.setEnabled (mode == FilterMode::lowCut);
    highCut.setEnabled (mode == FilterMode::highCut);

    for (size_t i = 0; i < 2; ++i)
    {
        lowShelves[i].setEnabled (lowShelfOn);
        lowShelvesDynamic[i].setEnabled (lowShelfOn);
        highShelves[i].setEnabled (highShelfOn);
        highShelvesDynamic[i].setEnabled (highShelfOn);
    }

    peak.setEnabled (peakOn);
    peakDynamic.setEnabled (peakOn);

    for (auto& notePeak : notePeaks)
        notePeak.setEnabled (notesOn);

    // Every note's enabled state may have just changed, including notes starting a fade-out, so
    // all of them must be visited again.
    markAllNotesPending();

    // Only the shelf and peak modes retype the band detector; any other mode leaves it with
    // whatever type it had.
    if (lowShelfOn)
        detector.setType (BiquadFilter::matchedLowPass2);
    else if (highShelfOn)
        detector.setType (BiquadFilter::highPass2);
    else if (peakOn)
        detector.setType (BiquadFilter::bandPassBw);
}

void FilterBank::setFrequency (int forMode, float hz)
{
    // Only designs change here, so the plan keeps its list of sections and reruns only its checks.
    invalidatePlanChecks();

    const auto value = (double) hz;
    // The detector follows the frequency whatever forMode is, cut modes included.
    detector.setFrequency (value);

    switch (forMode)
    {
        // The cuts take the float value; the biquad sections take it widened to double.
        case FilterMode::lowCut:    lowCut.setFrequency (hz); break;
        case FilterMode::highCut:   highCut.setFrequency (hz); break;

        case FilterMode::lowShelf:
        case FilterMode::magicLowShelf:
            setShelfMembers (lowShelves, lowShelvesDynamic, &BiquadFilter::setFrequency, value, value);
            break;

        case FilterMode::highShelf:
        case FilterMode::magicHighShelf:
            setShelfMembers (highShelves, highShelvesDynamic, &BiquadFilter::setFrequency, value, value);
            break;

        case FilterMode::peak:
            peak.setFrequency (value);
            peakDynamic.setFrequency (value);
            break;

        default:
            break;
    }
}

void FilterBank::setGain (int forMode, float decibels)
{
    invalidatePlanChecks();

    // The sign of this stored gain picks which shelf member forEachResponseSection draws as the
    // full-gain one.
    gain = decibels;
    const auto full = decibels;
    const auto half = decibels / 2.0f;
    // Zero counts as a boost.
    const auto boost = decibels >= 0.0f;

    switch (forMode)
    {
        case FilterMode::lowCut:    lowCut.setGainDecibels (decibels); break;
        case FilterMode::highCut:   highCut.setGainDecibels (decibels); break;

        case FilterMode::lowShelf:
            lowShelves[0].setGainDecibels (full);
            lowShelves[1].setGainDecibels (full);
            break;

        case FilterMode::magicLowShelf:
            // A magic low shelf boosts the mid fully and the side by half, and cuts the other way round.
            lowShelves[0].setGainDecibels (boost ? full : half);
            lowShelves[1].setGainDecibels (boost ? half : full);
            break;

        case FilterMode::highShelf:
            highShelves[0].setGainDecibels (full);
            highShelves[1].setGainDecibels (full);
            break;

        case FilterMode::magicHighShelf:
            // The high shelf mirrors the low one: on a boost member 1 carries the full gain.
            highShelves[0].setGainDecibels (boost ? half : full);
            highShelves[1].setGainDecibels (boost ? full : half);
            break;

        case FilterMode::peak:      peak.setGainDecibels (decibels); break;
        default:                    break;
    }
}

void FilterBank::setQ (int forMode, float newQ)
{
    invalidatePlanChecks();

    const auto full = (double) newQ;
    const auto half = (double) (newQ / 2.0f);
    // The band detector's Q follows the full Q in every mode.
    detector.setQ (full);

    switch (forMode)
    {
        case FilterMode::lowCut:    lowCut.setQ (newQ); break;
        case FilterMode::highCut:   highCut.setQ (newQ); break;

        // The member of a magic shelf that a boost gives half the gain also has half the Q.
        case FilterMode::lowShelf:
        case FilterMode::magicLowShelf:
            // Unlike the gain split, the Q split does not depend on the gain's sign. For example,
            // Q 2 on a magic low shelf gives member 0 Q 2 and member 1 Q 1, on both static and
            // dynamic members.
            setShelfMembers (lowShelves, lowShelvesDynamic, &BiquadFilter::setQ,
                             full, forMode == FilterMode::magicLowShelf ? half : full);
            break;

        case FilterMode::highShelf:
        case FilterMode::magicHighShelf:
            setShelfMembers (highShelves, highShelvesDynamic, &BiquadFilter::setQ,
                             forMode == FilterMode::magicHighShelf ? half : full, full);
            break;

        case FilterMode::peak:
            peak.setQ (full);
            peakDynamic.setQ (full);
            break;

        default:
            break;
    }
}

void FilterBank::setFilterOrder (int newOrder)
{
    // The order sets how many stages a cut runs, so the list of sections changes.
    invalidatePlan();

    order = newOrder;
    lowCut.setOrder (newOrder);
    highCut.setOrder (newOrder);
}

void FilterBank::setNoteEnabled (int note, bool on)
{
    // The plan is invalidated even when the note index turns out to be out of range.
    invalidatePlan();

    if (! isValidNote (note))
        return;

    notePeaks[(size_t) note].setEnabled (on);
    noteDynamicPeaks[(size_t) note].setEnabled (on);
    // Marked pending so the static loop visits the note, which it needs even when switching off to
    // run the fade-out.
    markNotePending ((size_t) note);
}

void FilterBank::selectNote (int note, bool on)
{
    if (! isValidNote (note))
        return;

    auto& notePeak = notePeaks[(size_t) note];
    auto& noteDynamicPeak = noteDynamicPeaks[(size_t) note];

    // Switching on, or switching off a note whose static peak is still on, goes through
    // setNoteEnabled. That happens only when either section's state actually differs, so repeating
    // the call every block keeps the plans valid.
    if (on || notePeak.isEnabled())
    {
        if (on != notePeak.isEnabled() || on != noteDynamicPeak.isEnabled())
            setNoteEnabled (note, on);

        return;
    }

    auto changed = false;

    // Switched on and off again at once, a fading note's ramp starts again towards silence from
    // where it is. A silent note has nothing left to fade and its history is already clear, so
    // the same switching would change nothing that anyone hears.
    if (! notePeak.isFadedOut())
    {
        // Toggling on and then off restarts the fade from its current point, as the existing
        // comment says; only the static peak is toggled.
        notePeak.setEnabled (true);
        notePeak.setEnabled (false);
        changed = true;
    }

    // The dynamic peak is just switched off, with no toggle.
    if (noteDynamicPeak.isEnabled())
    {
        noteDynamicPeak.setEnabled (false);
        changed = true;
    }

    // Nothing is invalidated when neither section changed, for example when a silent note is
    // deselected again.
    if (changed)
    {
        invalidatePlan();
        markNotePending ((size_t) note);
    }
}

void FilterBank::setNoteFrequency (int note, float hz)
{
    if (! isValidNote (note))
        return;

    const auto value = (double) hz;
    auto& notePeak = notePeaks[(size_t) note];

    // A note that moves may come into or leave the processed range: it may have work to do again.
    if (! juce::approximatelyEqual (value, notePeak.frequency))
    {
        invalidatePlan();
        markNotePending ((size_t) note);
    }

    notePeak.setFrequency (value);
    noteDynamicPeaks[(size_t) note].setFrequency (value);
    noteDetectors[(size_t) note].setFrequency (value);
}

void FilterBank::setNoteGain (int note, float decibels)
{
    // Checks are invalidated before the range check, so even an invalid note index reruns them.
    invalidatePlanChecks();

    if (! isValidNote (note))
        return;

    // The value kept for getNoteGain; of the note's sections only the static peak receives it.
    noteGains[(size_t) note] = decibels;
    notePeaks[(size_t) note].setGainDecibels (decibels);
}

void FilterBank::setNoteQ (int note, float newQ)
{
    invalidatePlanChecks();

    if (! isValidNote (note))
        return;

    notePeaks[(size_t) note].setQ ((double) newQ);
    noteDynamicPeaks[(size_t) note].setQ ((double) newQ);
}

void FilterBank::setSolo (bool on)
{
    // The chain hands every band its solo state before every block.
    if (on == solo)
        return;

    invalidatePlan();
    solo = on;
    soloLow.setEnabled (on);
    soloHigh.setEnabled (on);
}

void FilterBank::setSoloEdge (int which, float hz)
{
    // Any value of which other than 0 or 1 sets nothing but still reruns the checks.
    invalidatePlanChecks();

    if (which == 0)
        soloLow.setFrequency (hz);
    else if (which == 1)
        soloHigh.setFrequency (hz);
}

void FilterBank::setMix (double percent)
{
    invalidatePlan();
    MixableEffectBase::setMix (percent);
}

bool FilterBank::setEnabled (bool on)
{
    invalidatePlan();
    return MixableEffectBase::setEnabled (on);
}

void FilterBank::setStereoMode (int newStereoMode)
{
    invalidatePlan();

    // Values outside the stereo..side range are clamped onto its ends.
    stereoMode = juce::jlimit ((int) StereoMode::stereo, (int) StereoMode::side, newStereoMode);
}

float FilterBank::getNoteFrequency (int note) const noexcept
{
    return isValidNote (note) ? (float) notePeaks[(size_t) note].frequency : 0.0f;
}

bool FilterBank::isNoteEnabled (int note) const noexcept
{
    return isValidNote (note) && notePeaks[(size_t) note].isEnabled();
}

float FilterBank::getNoteGain (int note) const noexcept
{
    return isValidNote (note) ? noteGains[(size_t) note] : 0.0f;
}

bool FilterBank::isNoteInProcessedRange (int note) const noexcept
{
    if (! isValidNote (note))
        return false;

    // The frequency is narrowed to float before the comparison. The lower limit is inclusive and
    // the upper one exclusive.
    const auto hz = (float) notePeaks[(size_t) note].frequency;
    return hz >= FilterLimits::lowestProcessedNoteHz && (double) hz < FilterLimits::getHighestFrequency (sampleRate);
}

float FilterBank::getMagnitudeForFrequency (float hz, int note, bool side) const
{
    // In a harmonic mode a per-note request returns that note's magnitude, or 1 (flat) for an
    // index off the grid. Note -1 falls through to the product over the visited sections.
    if (note >= 0 && FilterMode::isHarmonic (mode))
        return isValidNote (note) ? (float) notePeaks[(size_t) note].getMagnitudeForFrequency (hz) : 1.0f;

    // The product is accumulated in double and narrowed only once at the end.
    double magnitude = 1.0;
    forEachResponseSection (side, [&] (const BiquadFilter& section) { magnitude *= section.getMagnitudeForFrequency (hz); });
    return (float) magnitude;
}

void FilterBank::setDynamic (bool on)
{
    dynamic = on;
    invalidatePlan();

    // While dynamic is off these sections hold their designs; switching it on lets them follow the
    // band's values again.
    for (auto* section : dynamicOnlySections())
        section->holdDesigns (! on);
}

std::array<BiquadFilter*, 6> FilterBank::dynamicOnlySections() noexcept
{
    return { &detector, &peakDynamic, &lowShelvesDynamic[0], &lowShelvesDynamic[1], &highShelvesDynamic[0], &highShelvesDynamic[1] };
}

void FilterBank::setThreshold (float decibels) noexcept
{
    // A non-finite threshold is ignored and the previous one kept.
    if (std::isfinite (decibels))
        threshold = decibels;
}

void FilterBank::setRatio (float newRatio) noexcept
{
    // Below 1 the law would turn a cut into a boost and the other way round.
    if (std::isfinite (newRatio))
        ratio = juce::jmax (1.0f, newRatio);
}

void FilterBank::setAttack (float milliseconds)
{
    // The exact equality check skips recomputing every follower's coefficients when the same value
    // is handed over each block.
    if (milliseconds == attack)
        return;

    attack = milliseconds;

    for (auto* follower : allEnvelopes())
        follower->setAttack (milliseconds);
}

void FilterBank::setRelease (float milliseconds)
{
    if (milliseconds == release)
        return;

    release = milliseconds;

    for (auto* follower : allEnvelopes())
        follower->setRelease (milliseconds);
}

float FilterBank::computeDynamicGain (float staticGainDb, float levelDb) const noexcept
{
    return DynamicGainLaw::compute (staticGainDb, levelDb, threshold, ratio);
}

std::optional<CoefficientSnapshot> FilterBank::readSnapshot (int note, float elapsedMs)
{
    // Note -1 selects the band's ring; every other negative index, and any index off the grid,
    // returns nothing.
    if (note != -1 && ! isValidNote (note))
        return std::nullopt;

    auto& ring = (note < 0 ? snapshots : noteSnapshots[(size_t) note]).getForReader();

    // One snapshot is written about every 0.75 ms; reading more than a ring's worth cannot find more.
    const auto wanted = elapsedMs * 0.001f / 0.00075f;

    // The negated comparison also rejects NaN. Less than one snapshot's worth returns nothing.
    if (! (wanted >= 1.0f))
        return std::nullopt;

    // The count is capped at the ring's size.
    const auto count = wanted >= (float) ring.getSize() ? ring.getSize() : (int) std::floor (wanted);

    std::optional<CoefficientSnapshot> newest;
    CoefficientSnapshot snapshot;

    // The loop stops early once the ring runs dry. Each read overwrites newest, so the snapshot
    // read last is returned.
    for (int i = 0; i < count && ring.read (snapshot); ++i)
        newest = snapshot;

    return newest;
}

std::array<NoteEnvelope*, FilterBank::numGridNotes + 1> FilterBank::allEnvelopes() noexcept
{
    // The note followers come first in grid order, and the band's own follower last.
    std::array<NoteEnvelope*, numGridNotes + 1> result {};

    for (size_t n = 0; n < (size_t) numGridNotes; ++n)
        result[n] = &noteEnvelopes[n];

    result[(size_t) numGridNotes] = &envelope;
    return result;
}

void FilterBank::writeSnapshot (OnDemandSnapshotFifo& ring, const BiquadFilter& filter) noexcept
{
    // Only the five coefficients b0, b1, b2, a1 and a2 are stored.
    ring.write ({ filter.b0, filter.b1, filter.b2, filter.a1, filter.a2 });
}

void FilterBank::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    invalidatePlan();

    for (auto* notes : { &notePeaks, &noteDetectors, &noteDynamicPeaks })
        for (auto& note : *notes)
            prepareChild (note, spec);

    for (auto* follower : allEnvelopes())
        follower->prepare (spec);

    prepareChild (soloLow, spec);
    prepareChild (soloHigh, spec);
    prepareChild (lowCut, spec);
    prepareChild (highCut, spec);
    prepareChild (peak, spec);
    prepareChild (peakDynamic, spec);
    prepareChild (detector, spec);

    for (auto* shelves : { &lowShelves, &highShelves, &lowShelvesDynamic, &highShelvesDynamic })
        for (auto& shelf : *shelves)
            prepareChild (shelf, spec);

    // After preparation every note is visited again, since each section's state was prepared anew.
    markAllNotesPending();
    // For example, 44100 Hz gives 33.075, rounded up to 34 samples. The result is never below 1.
    updateInterval = juce::jmax (1, (int) std::ceil (spec.sampleRate * dynamicUpdateSeconds));

    // The detectors keep at most two channels of state, and at least one even for a zero-channel
    // spec.
    const auto detectorChannels = juce::jlimit (1, 2, (int) spec.numChannels);
    // A spec with no block size still gets 64 samples of detector scratch.
    const auto detectorSamples = juce::jmax (minimumDetectorBlock, (int) spec.maximumBlockSize);

    // The buffer is reallocated only when its shape changes, so preparing again with the same spec
    // allocates nothing.
    if (detectorScratch.getNumChannels() != detectorChannels || detectorScratch.getNumSamples() != detectorSamples)
        detectorScratch.setSize (detectorChannels, detectorSamples);

    // One level per scratch sample.
    detectorLevels.resize ((size_t) detectorSamples);

    // The aside buffer matches the spec exactly, with no minimum, unlike the detector scratch.
    if (asideBuffer.getNumChannels() != (int) spec.numChannels || asideBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        asideBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
}
