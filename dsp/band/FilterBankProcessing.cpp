#include "dsp/band/FilterBank.h"

#include "dsp/band/MidSide.h"

// The static branch of a band: its notes, cuts, peak and shelves over a block, on the stereo
// pair or on its mid or side part, and the solo band limits.

void FilterBank::run (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer)
{
    if (! stage.isIdle())
        stage.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void FilterBank::processEffect (juce::AudioBuffer<float>& buffer)
{
    // Ramps move and notes fade out while the bank runs a block itself. The dynamic notes' chain
    // stays: the block that made it had no note moving, and the chain moves none.
    plan.valid = false;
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

void FilterBank::processStaticBranch (juce::AudioBuffer<float>& buffer, int firstShelfMember)
{
    processNotes (buffer);

    run (highCut, buffer);
    run (lowCut, buffer);
    run (peak, buffer);

    processStaticShelves (buffer, firstShelfMember);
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
