#include "dsp/band/FilterBank.h"

#include "dsp/band/DynamicNoteChain.h"
#include "dsp/band/DynamicNoteWavefront.h"
#include "dsp/band/MidSide.h"
#include "dsp/dynamics/DynamicGain.h"

#include <cstring>
#include <limits>

// The dynamic branch of a band: detectors, level followers and the dynamic filters whose gain
// they move.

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
            processDynamicNotes (chunk, highest);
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

void FilterBank::processDynamicNotes (const DynamicChunk& chunk, double highest)
{
    const auto numSamples = chunk.numSamples;
    const auto sourceChannels = detectorSourceChannels (chunk);

    // Stereo notes whose sections are steady run together: four at a time side by side, a
    // segment apart over a long stretch and a sample apart over a shorter one, or over the
    // shortest stretches all of them sample by sample; any other note runs on its own, in its
    // place in the order.
    const auto together = notesSideBySide && chunk.numChannels == 2 && sourceChannels == 2;
    const auto lanes = together && DynamicNoteWavefront::isAvailable();
    const auto segmentsApart = lanes && DynamicNoteWavefront::fitsStretch (numSamples, updateInterval);
    const auto samplesApart = lanes && ! segmentsApart && numSamples >= minStaggeredStretch;
    const auto sideBySide = segmentsApart || samplesApart;
    const auto chained = together && ! sideBySide && DynamicNoteChain::isAvailable() && numSamples <= maxChainedStretch;

    DynamicNoteWavefront::Stretch stretch;
    stretch.channels[0] = chunk.channels[0];
    stretch.channels[1] = chunk.channels[1];
    stretch.numSamples = numSamples;
    stretch.updateInterval = updateInterval;
    stretch.updatePhase = updatePhase;

    DynamicNoteChain::Stretch chainStretch;
    chainStretch.channels[0] = chunk.channels[0];
    chainStretch.channels[1] = chunk.channels[1];
    chainStretch.numSamples = numSamples;
    chainStretch.updateInterval = updateInterval;
    chainStretch.updatePhase = updatePhase;

    if (chained && chainPlanHolds (numSamples))
    {
        // Nothing changed since the last block: the same notes run the same way.
        if (sidechainBuffer != nullptr)
        {
            fillDetectorScratch (chunk, 2);
            chainStretch.detectorInput[0] = detectorScratch.getReadPointer (0);
            chainStretch.detectorInput[1] = detectorScratch.getReadPointer (1);
        }

        DynamicNoteChain::process (chainPlan.notes.data(), chainPlan.numNotes, chainStretch);
        return;
    }

    chainPlan.valid = false;

    std::array<DynamicNoteWavefront::Note, DynamicNoteWavefront::maxNotes> group;
    auto& chain = chainPlan.notes;
    int grouped = 0;
    auto scratchHoldsSidechain = false;
    auto anyAlone = false;
    auto longestStretch = std::numeric_limits<int>::max();

    auto runGroup = [&]
    {
        if (grouped == 0)
            return;

        if (sidechainBuffer != nullptr && ! scratchHoldsSidechain)
        {
            // The detectors hear the sidechain, which the notes' filters do not change.
            fillDetectorScratch (chunk, 2);
            stretch.detectorInput[0] = chainStretch.detectorInput[0] = detectorScratch.getReadPointer (0);
            stretch.detectorInput[1] = chainStretch.detectorInput[1] = detectorScratch.getReadPointer (1);
            scratchHoldsSidechain = true;
        }

        if (chained)
            DynamicNoteChain::process (chain.data(), grouped, chainStretch);
        else if (samplesApart)
            DynamicNoteWavefront::processStaggered (group.data(), grouped, stretch);
        else
            DynamicNoteWavefront::process (group.data(), grouped, stretch);

        grouped = 0;
    };

    for (int n = 0; n < numGridNotes; ++n)
    {
        const auto note = (size_t) n;
        auto& filter = noteDynamicPeaks[note];

        // An idle note (faded out, nothing pending) has nothing to do at all.
        if (filter.isIdle())
            continue;

        const auto hz = (float) filter.frequency;

        if (! (hz >= FilterLimits::lowestProcessedNoteHz && (double) hz < highest))
            continue;

        if ((sideBySide || chained) && DynamicNoteWavefront::canRun (filter, noteDetectors[note], numSamples))
        {
            if (chained)
            {
                chain[(size_t) grouped++] = { &filter, &noteDetectors[note], &noteEnvelopes[note], &noteSnapshots[note],
                                              &noteLaws[note].get (noteGains[note], threshold, ratio) };

                for (const auto prepared : { filter.getPreparedBlockSize(), noteDetectors[note].getPreparedBlockSize() })
                    if (prepared > 0)
                        longestStretch = juce::jmin (longestStretch, prepared);

                continue;
            }

            group[(size_t) grouped++] = { &filter, &noteDetectors[note], &noteEnvelopes[note], &noteSnapshots[note],
                                          &noteLaws[note].get (noteGains[note], threshold, ratio) };

            if (grouped == DynamicNoteWavefront::maxNotes)
                runGroup();

            continue;
        }

        runGroup();
        processDynamicNote (n, chunk);
        anyAlone = true;

        // The note's own detector worked in the scratch.
        scratchHoldsSidechain = false;
    }

    if (chained && ! anyAlone)
    {
        chainPlan.valid = true;
        chainPlan.numNotes = grouped;
        chainPlan.longestStretch = longestStretch;
        chainPlan.threshold = threshold;
        chainPlan.ratio = ratio;
    }

    runGroup();
}

bool FilterBank::chainPlanHolds (int numSamples) const noexcept
{
    // Bits, not values, as the notes' laws compare their settings.
    auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    return chainPlan.valid && numSamples <= chainPlan.longestStretch && same (chainPlan.threshold, threshold)
           && same (chainPlan.ratio, ratio);
}

void FilterBank::runSection (BiquadFilter& filter, float* const* channels, int numChannels, int numSamples)
{
    const auto prepared = filter.getPreparedBlockSize();

    if (filter.isSteady() && (prepared <= 0 || numSamples <= prepared))
        filter.processSteady (channels, numChannels, numSamples);
    else
        filter.process (channels, numChannels, numSamples);
}

void FilterBank::processSegment (BiquadFilter& filter, float* const* channels, int numChannels, int start, int numSamples)
{
    if (numSamples <= 0)
        return;

    float* segment[2] {};

    for (int c = 0; c < numChannels; ++c)
        segment[c] = channels[c] + start;

    runSection (filter, segment, numChannels, numSamples);
}

int FilterBank::detectorSourceChannels (const DynamicChunk& chunk) const noexcept
{
    // The detectors keep state only for the channels the bank was prepared with.
    const auto detectorChannels = juce::jmin (2, getPreparedChannels(), detectorScratch.getNumChannels());
    return juce::jmin (detectorChannels, sidechainBuffer != nullptr ? sidechainBuffer->getNumChannels() : chunk.numChannels);
}

void FilterBank::fillDetectorScratch (const DynamicChunk& chunk, int sourceChannels) noexcept
{
    const auto numSamples = chunk.numSamples;
    const auto available = sidechainBuffer != nullptr
                               ? juce::jlimit (0, numSamples, sidechainBuffer->getNumSamples() - chunk.detectorStart)
                               : numSamples;

    for (int c = 0; c < sourceChannels; ++c)
    {
        auto* work = detectorScratch.getWritePointer (c);
        const auto* source = sidechainBuffer != nullptr ? sidechainBuffer->getReadPointer (c) + chunk.detectorStart : chunk.channels[c];

        if (available > 0)
            juce::FloatVectorOperations::copy (work, source, available);

        // Past the end of a short sidechain block the detector hears silence.
        if (available < numSamples)
            juce::FloatVectorOperations::clear (work + available, numSamples - available);
    }
}

void FilterBank::detectLevels (BiquadFilter& levelDetector, const DynamicChunk& chunk)
{
    const auto numSamples = chunk.numSamples;
    auto* levels = detectorLevels.data();
    const auto sourceChannels = detectorSourceChannels (chunk);

    if (sourceChannels <= 0)
    {
        std::fill (levels, levels + numSamples, 0.0f);
        return;
    }

    fillDetectorScratch (chunk, sourceChannels);

    float* work[2] {};

    for (int c = 0; c < sourceChannels; ++c)
        work[c] = detectorScratch.getWritePointer (c);

    runSection (levelDetector, work, sourceChannels, numSamples);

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
void FilterBank::followLevels (NoteEnvelope& follower, const BlockGainLaw& law, int numSamples, OnUpdate&& onUpdate, OnAudio&& onAudio)
{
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
                                       float staticGain, CachedGainLaw& law, OnDemandSnapshotFifo& ring, const DynamicChunk& chunk)
{
    if (! filter.isEnabled())
    {
        // Fading out: no more level tracking, and the bypass callback fires once it is silent.
        float* channels[2] = { chunk.channels[0], chunk.channels[1] };
        filter.process (channels, chunk.numChannels, chunk.numSamples);
        return;
    }

    detectLevels (levelDetector, chunk);

    followLevels (follower, law.get (staticGain, threshold, ratio), chunk.numSamples,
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
    processDynamicFilter (noteDynamicPeaks[n], noteDetectors[n], noteEnvelopes[n], noteGains[n], noteLaws[n], noteSnapshots[n], chunk);
}

void FilterBank::processDynamicPeak (const DynamicChunk& chunk)
{
    processDynamicFilter (peakDynamic, detector, envelope, gain, bandLaw, snapshots, chunk);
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

    followLevels (envelope, bandLaw.get (gain, threshold, ratio), numSamples,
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
