#include "dsp/band/FilterBank.h"

#include "dsp/dynamics/DynamicGain.h"

namespace
{
constexpr int soloOrder = 8;
constexpr float noteDetectorBandwidthHz = 40.0f;

/** The interval between dynamic coefficient updates, about 0.75 ms (the constant is the
    single-precision value widened, so 48 kHz gives 37 samples). */
constexpr double dynamicUpdateSeconds = (double) 0.00075f;

/** The dynamic steps work through a block in parts of at least this many samples, even for a
    bank prepared without a block size. */
constexpr int minimumDetectorBlock = 64;

void encodeMidSide (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right[i];
        left[i] = (l + r) * 0.5f;
        right[i] = (l - r) * 0.5f;
    }
}

void decodeMidSide (float* mid, float* side, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mid[i], s = side[i];
        mid[i] = m + s;
        side[i] = m - s;
    }
}

using ShelfMembers = std::array<BiquadFilter, 2>;

/** Gives a shelf's static and dynamic members the same design value: member 0 the first,
    member 1 the second. */
void setShelfMembers (ShelfMembers& members, ShelfMembers& dynamicMembers, void (BiquadFilter::*setter) (double),
                      double first, double second)
{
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

        notePeak.onBypassed = [&notePeak] { notePeak.clearState(); };

        // A faded-out dynamic note returns to flat, and the graph's curve for it with it.
        noteDynamicPeak.onBypassed = [this, n]
        {
            auto& filter = noteDynamicPeaks[(size_t) n];
            filter.clearState();
            filter.setGainDecibels (0.0f);
            writeSnapshot (noteSnapshots[(size_t) n], filter);
            noteEnvelopes[(size_t) n].reset();
        };
    }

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

    markAllNotesPending();

    if (lowShelfOn)
        detector.setType (BiquadFilter::matchedLowPass2);
    else if (highShelfOn)
        detector.setType (BiquadFilter::highPass2);
    else if (peakOn)
        detector.setType (BiquadFilter::bandPassBw);
}

void FilterBank::setFrequency (int forMode, float hz)
{
    const auto value = (double) hz;
    detector.setFrequency (value);

    switch (forMode)
    {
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
    gain = decibels;
    const auto full = decibels;
    const auto half = decibels / 2.0f;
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
            highShelves[0].setGainDecibels (boost ? half : full);
            highShelves[1].setGainDecibels (boost ? full : half);
            break;

        case FilterMode::peak:      peak.setGainDecibels (decibels); break;
        default:                    break;
    }
}

void FilterBank::setQ (int forMode, float newQ)
{
    const auto full = (double) newQ;
    const auto half = (double) (newQ / 2.0f);
    detector.setQ (full);

    switch (forMode)
    {
        case FilterMode::lowCut:    lowCut.setQ (newQ); break;
        case FilterMode::highCut:   highCut.setQ (newQ); break;

        // The member of a magic shelf that a boost gives half the gain also has half the Q.
        case FilterMode::lowShelf:
        case FilterMode::magicLowShelf:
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
    order = newOrder;
    lowCut.setOrder (newOrder);
    highCut.setOrder (newOrder);
}

void FilterBank::setNoteEnabled (int note, bool on)
{
    if (! isValidNote (note))
        return;

    notePeaks[(size_t) note].setEnabled (on);
    noteDynamicPeaks[(size_t) note].setEnabled (on);
    markNotePending ((size_t) note);
}

void FilterBank::setNoteFrequency (int note, float hz)
{
    if (! isValidNote (note))
        return;

    const auto value = (double) hz;
    notePeaks[(size_t) note].setFrequency (value);
    noteDynamicPeaks[(size_t) note].setFrequency (value);
    noteDetectors[(size_t) note].setFrequency (value);
}

void FilterBank::setNoteGain (int note, float decibels)
{
    if (! isValidNote (note))
        return;

    noteGains[(size_t) note] = decibels;
    notePeaks[(size_t) note].setGainDecibels (decibels);
}

void FilterBank::setNoteQ (int note, float newQ)
{
    if (! isValidNote (note))
        return;

    notePeaks[(size_t) note].setQ ((double) newQ);
    noteDynamicPeaks[(size_t) note].setQ ((double) newQ);
}

void FilterBank::setSolo (bool on)
{
    solo = on;
    soloLow.setEnabled (on);
    soloHigh.setEnabled (on);
}

void FilterBank::setSoloEdge (int which, float hz)
{
    if (which == 0)
        soloLow.setFrequency (hz);
    else if (which == 1)
        soloHigh.setFrequency (hz);
}

void FilterBank::setStereoMode (int newStereoMode)
{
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

    const auto hz = (float) notePeaks[(size_t) note].frequency;
    return hz >= FilterLimits::lowestProcessedNoteHz && (double) hz < FilterLimits::getHighestFrequency (sampleRate);
}

float FilterBank::getMagnitudeForFrequency (float hz, int note, bool side) const
{
    if (note >= 0 && FilterMode::isHarmonic (mode))
        return isValidNote (note) ? (float) notePeaks[(size_t) note].getMagnitudeForFrequency (hz) : 1.0f;

    double magnitude = 1.0;
    forEachResponseSection (side, [&] (const BiquadFilter& section) { magnitude *= section.getMagnitudeForFrequency (hz); });
    return (float) magnitude;
}

void FilterBank::setThreshold (float decibels) noexcept
{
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
    if (note != -1 && ! isValidNote (note))
        return std::nullopt;

    auto& ring = (note < 0 ? snapshots : noteSnapshots[(size_t) note]).getForReader();

    // One snapshot is written about every 0.75 ms; reading more than a ring's worth cannot find more.
    const auto wanted = elapsedMs * 0.001f / 0.00075f;

    if (! (wanted >= 1.0f))
        return std::nullopt;

    const auto count = wanted >= (float) ring.getSize() ? ring.getSize() : (int) std::floor (wanted);

    std::optional<CoefficientSnapshot> newest;
    CoefficientSnapshot snapshot;

    for (int i = 0; i < count && ring.read (snapshot); ++i)
        newest = snapshot;

    return newest;
}

std::array<NoteEnvelope*, FilterBank::numGridNotes + 1> FilterBank::allEnvelopes() noexcept
{
    std::array<NoteEnvelope*, numGridNotes + 1> result {};

    for (size_t n = 0; n < (size_t) numGridNotes; ++n)
        result[n] = &noteEnvelopes[n];

    result[(size_t) numGridNotes] = &envelope;
    return result;
}

void FilterBank::writeSnapshot (OnDemandSnapshotFifo& ring, const BiquadFilter& filter) noexcept
{
    ring.write ({ filter.b0, filter.b1, filter.b2, filter.a1, filter.a2 });
}

void FilterBank::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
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

    markAllNotesPending();
    updateInterval = juce::jmax (1, (int) std::ceil (spec.sampleRate * dynamicUpdateSeconds));

    const auto detectorChannels = juce::jlimit (1, 2, (int) spec.numChannels);
    const auto detectorSamples = juce::jmax (minimumDetectorBlock, (int) spec.maximumBlockSize);

    if (detectorScratch.getNumChannels() != detectorChannels || detectorScratch.getNumSamples() != detectorSamples)
        detectorScratch.setSize (detectorChannels, detectorSamples);

    detectorLevels.resize ((size_t) detectorSamples);

    if (asideBuffer.getNumChannels() != (int) spec.numChannels || asideBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        asideBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
}

void FilterBank::run (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    if (! stage.isIdle())
        stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void FilterBank::processEffect (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = asideBuffer.getNumSamples();

    if (numSamples <= capacity || capacity <= 0)
    {
        processBlock (buffer);
        advanceSidechain (numSamples);
        return;
    }

    // Never more at once than the aside buffer holds.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto length = juce::jmin (capacity, numSamples - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processBlock (part);
        advanceSidechain (length);
    }
}

void FilterBank::advanceSidechain (int numSamples) noexcept
{
    // Past the end of the sidechain there is only silence, so the position need not go further.
    if (sidechainBuffer != nullptr)
        sidechainPosition = juce::jmin (sidechainBuffer->getNumSamples(), sidechainPosition + numSamples);
}

void FilterBank::processBlock (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto runsDynamic = dynamic && mode >= FilterMode::lowShelf;
    const auto splits = numChannels > 1 && stereoMode != StereoMode::stereo;

    if (! splits)
    {
        if (runsDynamic)
            processDynamicBranch (buffer);
        else
            processStaticBranch (buffer, 0);

        processSolo (buffer);
        return;
    }

    if (asideBuffer.getNumSamples() < numSamples || asideBuffer.getNumChannels() < 1)
        return;

    auto* mid = buffer.getWritePointer (0);
    auto* side = buffer.getWritePointer (1);
    encodeMidSide (mid, side, numSamples);

    const auto activeChannel = stereoMode == StereoMode::mid ? 0 : 1;
    auto* untouched = stereoMode == StereoMode::mid ? side : mid;
    float* activeData[] = { buffer.getWritePointer (activeChannel) };
    juce::AudioBuffer<float> active (activeData, 1, numSamples);

    if (runsDynamic)
    {
        // The dynamic steps see the whole pair; the half the band leaves alone is put back afterwards.
        if (buffer.hasBeenCleared())
            asideBuffer.clear (0, 0, numSamples);
        else
            asideBuffer.copyFrom (0, 0, untouched, numSamples);

        processDynamicBranch (buffer);

        juce::FloatVectorOperations::copy (untouched, asideBuffer.getReadPointer (0), numSamples);
    }
    else
    {
        // The static filters only ever see the half they work on, so nothing needs restoring.
        processStaticBranch (active, activeChannel);
    }

    processSolo (active);

    decodeMidSide (mid, side, numSamples);
}

bool FilterBank::isNoteRun (size_t note, double highest) const noexcept
{
    const auto hz = (float) notePeaks[note].frequency;
    return hz >= FilterLimits::lowestProcessedNoteHz && (double) hz < highest;
}

void FilterBank::processNotes (juce::AudioBuffer<float>& buffer)
{
    const auto highest = FilterLimits::getHighestFrequency (sampleRate);
    const auto stereo = buffer.getNumChannels() == 2;
    const auto numSamples = buffer.getNumSamples();

    // Settled notes of a stereo block run together as a wavefront; anything else on its own.
    auto flush = [&]
    {
        if (! noteCascade.isEmpty())
            noteCascade.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    };

    for (size_t n = 0; n < (size_t) numGridNotes && numPendingNotes > 0; ++n)
    {
        if (! notePending[n])
            continue;

        auto& notePeak = notePeaks[n];

        if (isNoteRun (n, highest) && ! notePeak.isIdle())
        {
            if (stereo && notePeak.isSteady())
            {
                if (! noteCascade.add (notePeak))
                {
                    flush();
                    noteCascade.add (notePeak);
                }
            }
            else
            {
                flush();
                notePeak.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
            }
        }

        if (notePeak.isIdle())
            clearNotePending (n);
    }

    flush();
}

int FilterBank::countSteadySections (const HighOrderFilter& cut) noexcept
{
    if (cut.isIdle())
        return 0;

    if (! cut.isSteady())
        return -1;

    int count = 0;

    for (auto& stage : cut.stages)
    {
        if (stage.isIdle())
            continue;

        if (! stage.isSteady())
            return -1;

        ++count;
    }

    return count;
}

void FilterBank::appendSteadySections (HighOrderFilter& cut, SectionCascade& cascade) noexcept
{
    if (cut.isIdle())
        return;

    for (auto& stage : cut.stages)
        if (! stage.isIdle())
            cascade.add (stage);
}

int FilterBank::countSteadySections (int numChannels, int numSamples) const noexcept
{
    if (numChannels != 2 || numSamples <= 0 || ! isSteady() || stereoMode != StereoMode::stereo
        || (dynamic && mode >= FilterMode::lowShelf)
        || numSamples > getPreparedBlockSize() || numSamples > asideBuffer.getNumSamples()
        || ! soloLow.isIdle() || ! soloHigh.isIdle())
        return -1;

    for (auto* pair : { &lowShelves, &highShelves })
        for (auto& shelf : *pair)
            if (! shelf.isIdle())
                return -1;

    const auto highest = FilterLimits::getHighestFrequency (sampleRate);
    int count = 0;

    for (size_t n = 0; n < (size_t) numGridNotes && numPendingNotes > 0; ++n)
    {
        if (! notePending[n] || ! isNoteRun (n, highest) || notePeaks[n].isIdle())
            continue;

        if (! notePeaks[n].isSteady())
            return -1;

        ++count;
    }

    const auto high = countSteadySections (highCut);
    const auto low = countSteadySections (lowCut);

    if (high < 0 || low < 0)
        return -1;

    count += high + low;

    if (! peak.isIdle())
    {
        if (! peak.isSteady())
            return -1;

        ++count;
    }

    return count;
}

void FilterBank::appendSteadySections (SectionCascade& cascade, int numSamples) noexcept
{
    const auto highest = FilterLimits::getHighestFrequency (sampleRate);

    for (size_t n = 0; n < (size_t) numGridNotes && numPendingNotes > 0; ++n)
    {
        if (! notePending[n])
            continue;

        auto& notePeak = notePeaks[n];

        if (notePeak.isIdle())
            clearNotePending (n);
        else if (isNoteRun (n, highest))
            cascade.add (notePeak);
    }

    appendSteadySections (highCut, cascade);
    appendSteadySections (lowCut, cascade);

    if (! peak.isIdle())
        cascade.add (peak);

    advanceSidechain (numSamples);
}

void FilterBank::processStaticBranch (juce::AudioBuffer<float>& buffer, int firstShelfMember)
{
    processNotes (buffer);

    run (highCut, buffer);
    run (lowCut, buffer);
    run (peak, buffer);

    processStaticShelves (buffer, firstShelfMember);
}

void FilterBank::processDynamicBranch (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = detectorScratch.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (capacity <= 0 || updateInterval <= 0 || numChannels <= 0)
        return;

    const auto highest = FilterLimits::getHighestFrequency (sampleRate);

    for (int start = 0; start < numSamples; start += capacity)
    {
        DynamicChunk chunk;
        chunk.numChannels = numChannels;
        chunk.numSamples = juce::jmin (capacity, numSamples - start);
        chunk.detectorStart = sidechainPosition + start;

        for (int c = 0; c < numChannels; ++c)
            chunk.channels[c] = buffer.getWritePointer (c, start);

        if (FilterMode::isHarmonic (mode))
        {
            for (int n = 0; n < numGridNotes; ++n)
            {
                auto& filter = noteDynamicPeaks[(size_t) n];

                // An idle note (faded out, nothing pending) has nothing to do at all.
                if (filter.isIdle())
                    continue;

                const auto hz = (float) filter.frequency;

                if (hz >= FilterLimits::lowestProcessedNoteHz && (double) hz < highest)
                    processDynamicNote (n, chunk);
            }
        }
        else if (mode == FilterMode::peak)
        {
            processDynamicPeak (chunk);
        }
        else
        {
            processDynamicShelves (chunk);
        }

        updatePhase = (updatePhase + chunk.numSamples) % updateInterval;
    }
}

void FilterBank::processSegment (BiquadFilter& filter, float* const* channels, int numChannels, int start, int numSamples)
{
    if (numSamples <= 0)
        return;

    float* segment[2] {};

    for (int c = 0; c < numChannels; ++c)
        segment[c] = channels[c] + start;

    filter.process (segment, numChannels, numSamples);
}

void FilterBank::detectLevels (BiquadFilter& levelDetector, const DynamicChunk& chunk)
{
    const auto numSamples = chunk.numSamples;
    auto* levels = detectorLevels.data();

    const float* sources[2] {};
    int sourceChannels = 0;
    int available = 0;

    // The detectors keep state only for the channels the bank was prepared with.
    const auto detectorChannels = juce::jmin (2, getPreparedChannels(), detectorScratch.getNumChannels());

    if (sidechainBuffer != nullptr)
    {
        sourceChannels = juce::jmin (detectorChannels, sidechainBuffer->getNumChannels());
        available = juce::jlimit (0, numSamples, sidechainBuffer->getNumSamples() - chunk.detectorStart);

        for (int c = 0; c < sourceChannels && available > 0; ++c)
            sources[c] = sidechainBuffer->getReadPointer (c) + chunk.detectorStart;
    }
    else
    {
        sourceChannels = juce::jmin (detectorChannels, chunk.numChannels);
        available = numSamples;

        for (int c = 0; c < sourceChannels; ++c)
            sources[c] = chunk.channels[c];
    }

    if (sourceChannels <= 0)
    {
        std::fill (levels, levels + numSamples, 0.0f);
        return;
    }

    float* work[2] {};

    for (int c = 0; c < sourceChannels; ++c)
    {
        work[c] = detectorScratch.getWritePointer (c);

        if (available > 0)
            juce::FloatVectorOperations::copy (work[c], sources[c], available);

        // Past the end of a short sidechain block the detector hears silence.
        if (available < numSamples)
            juce::FloatVectorOperations::clear (work[c] + available, numSamples - available);
    }

    levelDetector.process (work, sourceChannels, numSamples);

    if (sourceChannels == 1)
    {
        for (int i = 0; i < numSamples; ++i)
            levels[i] = std::abs (work[0][i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            levels[i] = (std::abs (work[0][i]) + std::abs (work[1][i])) * 0.5f;
    }
}

template <typename OnUpdate, typename OnAudio>
void FilterBank::followLevels (NoteEnvelope& follower, float staticGain, int numSamples, OnUpdate&& onUpdate, OnAudio&& onAudio)
{
    const BlockGainLaw law (staticGain, threshold, ratio);
    auto* targets = detectorLevels.data();
    const auto interval = updateInterval;

    // The follower tracks the negated target, so a cut deepens at the attack rate and relaxes
    // at the release rate, while a boost grows at the release rate and shrinks at the attack rate.
    // The targets do not depend on the follower, so they are all worked out first, in place.
    for (int j = 0; j < numSamples; ++j)
        targets[j] = -law (targets[j]);

    // The first sample of this block at which (sample + updatePhase) is a multiple of the interval.
    auto nextUpdate = (interval - updatePhase % interval) % interval;
    int audioStart = 0;
    int i = 0;

    while (i < numSamples)
    {
        const auto last = juce::jmin (nextUpdate, numSamples - 1);
        const auto dynamicGain = -follower.processRun (0, targets + i, last + 1 - i);
        i = last + 1;

        if (nextUpdate < numSamples)
        {
            // The samples before an update still use the previous gain; the update applies from its own sample on.
            onAudio (audioStart, nextUpdate - audioStart);
            onUpdate (dynamicGain);
            audioStart = nextUpdate;
            nextUpdate += interval;
        }
    }

    onAudio (audioStart, numSamples - audioStart);
}

void FilterBank::processDynamicFilter (BiquadFilter& filter, BiquadFilter& levelDetector, NoteEnvelope& follower,
                                       float staticGain, OnDemandSnapshotFifo& ring, const DynamicChunk& chunk)
{
    if (! filter.isEnabled())
    {
        // Fading out: no more level tracking, and the bypass callback fires once it is silent.
        float* channels[2] = { chunk.channels[0], chunk.channels[1] };
        filter.process (channels, chunk.numChannels, chunk.numSamples);
        return;
    }

    detectLevels (levelDetector, chunk);

    followLevels (follower, staticGain, chunk.numSamples,
                  [&] (float dynamicGain)
                  {
                      filter.setGainDecibels (dynamicGain);
                      writeSnapshot (ring, filter);
                  },
                  [&] (int start, int numSamples)
                  {
                      processSegment (filter, chunk.channels, chunk.numChannels, start, numSamples);
                  });
}

void FilterBank::processDynamicNote (int note, const DynamicChunk& chunk)
{
    const auto n = (size_t) note;
    processDynamicFilter (noteDynamicPeaks[n], noteDetectors[n], noteEnvelopes[n], noteGains[n], noteSnapshots[n], chunk);
}

void FilterBank::processDynamicPeak (const DynamicChunk& chunk)
{
    processDynamicFilter (peakDynamic, detector, envelope, gain, snapshots, chunk);
}

void FilterBank::processDynamicShelves (const DynamicChunk& chunk)
{
    const auto low = mode == FilterMode::lowShelf || mode == FilterMode::magicLowShelf;
    const auto magic = mode == FilterMode::magicLowShelf || mode == FilterMode::magicHighShelf;
    auto& pair = low ? lowShelvesDynamic : highShelvesDynamic;
    const auto numSamples = chunk.numSamples;

    // The detector hears the band's input as it comes, before the mid/side encoding below.
    detectLevels (detector, chunk);

    const auto encodesHere = stereoMode == StereoMode::stereo && chunk.numChannels == 2;

    if (encodesHere)
        encodeMidSide (chunk.channels[0], chunk.channels[1], numSamples);

    followLevels (envelope, gain, numSamples,
                  [&] (float dynamicGain)
                  {
                      auto gains = std::array<float, 2> { dynamicGain, dynamicGain };
                      size_t fullMember = 0;

                      if (magic)
                      {
                          // The same full and half split as the static magic shelves.
                          const auto half = dynamicGain / 2.0f;
                          const auto boost = dynamicGain >= 0.0f;
                          fullMember = (low == boost) ? 0 : 1;
                          gains[fullMember] = dynamicGain;
                          gains[1 - fullMember] = half;
                      }

                      pair[0].setGainDecibels (gains[0]);
                      pair[1].setGainDecibels (gains[1]);
                      writeSnapshot (snapshots, pair[fullMember]);
                  },
                  [&] (int start, int length)
                  {
                      // Member 0 filters the mid (or the only channel), member 1 the side.
                      for (int j = 0; j < chunk.numChannels; ++j)
                      {
                          float* member[] = { chunk.channels[j] };
                          processSegment (pair[(size_t) j], member, 1, start, length);
                      }
                  });

    if (encodesHere)
        decodeMidSide (chunk.channels[0], chunk.channels[1], numSamples);
}

void FilterBank::processStaticShelves (juce::AudioBuffer<float>& buffer, int firstShelfMember)
{
    auto fadedOut = [] (const std::array<BiquadFilter, 2>& pair) { return pair[0].isFadedOut() && pair[1].isFadedOut(); };

    if (fadedOut (lowShelves) && fadedOut (highShelves))
    {
        // Nothing to filter: let pending bypass callbacks fire without a mid/side round trip.
        for (auto* pair : { &highShelves, &lowShelves })
            for (auto& shelf : *pair)
                run (shelf, buffer);

        return;
    }

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numSamples = buffer.getNumSamples();
    const auto encodesHere = stereoMode == StereoMode::stereo && numChannels == 2;

    if (encodesHere)
        encodeMidSide (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto member = (size_t) juce::jmin (1, firstShelfMember + c);
        float* channelData[] = { buffer.getWritePointer (c) };
        juce::AudioBuffer<float> single (channelData, 1, numSamples);

        run (highShelves[member], single);
        run (lowShelves[member], single);
    }

    if (encodesHere)
        decodeMidSide (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
}

void FilterBank::processSolo (juce::AudioBuffer<float>& buffer)
{
    run (soloLow, buffer);
    run (soloHigh, buffer);
}
