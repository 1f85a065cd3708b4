#include "dsp/filters/MixableEffectBase.h"

#include <algorithm>

void MixableEffectBase::Scratch::reserve (size_t numLevels, size_t drySamples, size_t blockSamples)
{
    if (levels.size() < numLevels)
        levels.resize (numLevels);

    for (auto& level : levels)
    {
        if (level.dry.size() < drySamples)
            level.dry.resize (drySamples);

        if (level.wetGains.size() < blockSamples)
        {
            level.wetGains.resize (blockSamples);
            level.dryGains.resize (blockSamples);
        }
    }
}

bool MixableEffectBase::setEnabled (bool on)
{
    // Switched off again while off, a stage keeps its callback as it stands: one that has
    // already fired has nothing left to do, and re-arming it would make a bank of hundreds of
    // filters visit every one of them again whenever its owner reapplies its settings.
    if (on != enabled || on)
        bypassNotifyArmed = ! on;

    enabled = on;
    setMix (mixPercent);
    return ! on;
}

float MixableEffectBase::computeTargetLevel() const noexcept
{
    const auto share = (enabled ? 1.0 : 0.0) * mixPercent / 100.0;

    if (share <= 0.0)
        return silentLevelDecibels;

    // Fully wet, the usual case, is 0 dB exactly: no logarithm for every switch of hundreds of
    // note filters.
    if (share == 1.0)
        return 0.0f;

    return (float) std::max ((double) silentLevelDecibels, 20.0 * std::log10 (share));
}

void MixableEffectBase::setMix (double percent)
{
    // A share outside 0..100 % would give a negative dry gain or the logarithm of a negative number.
    mixPercent = std::isfinite (percent) ? juce::jlimit (0.0, 100.0, percent) : 100.0;

    const auto target = computeTargetLevel();

    for (auto& ramp : wetLevelRamps)
        ramp.setTargetValue (target);
}

void MixableEffectBase::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto numChannels = (size_t) spec.numChannels;
    const auto existing = wetLevelRamps.size();

    wetLevelRamps.resize (numChannels);

    // A ramp created here starts where the stage is headed, so a stage switched off before its
    // first prepare is silent from the first sample instead of fading out from full wet.
    for (auto i = existing; i < numChannels; ++i)
        wetLevelRamps[i].setCurrentAndTargetValue (computeTargetLevel());

    const auto steps = (int) std::floor (spec.sampleRate * rampLengthSeconds);

    for (auto& ramp : wetLevelRamps)
        ramp.reset (steps);

    sampleRate = spec.sampleRate;
    preparedBlockSize = (int) spec.maximumBlockSize;

    if (scratch == nullptr)
        scratch = std::make_shared<Scratch>();

    const auto blockSamples = (size_t) spec.maximumBlockSize;
    scratch->reserve ((size_t) scratchLevel + 1, std::max<size_t> (numChannels, 2) * blockSamples, blockSamples);

    prepareEffect (spec);
}

void MixableEffectBase::prepareChild (MixableEffectBase& child, const juce::dsp::ProcessSpec& spec)
{
    if (scratch == nullptr)
        scratch = std::make_shared<Scratch>();

    child.scratch = scratch;
    child.scratchLevel = scratchLevel + 1;
    child.prepare (spec);
}

float MixableEffectBase::getWetLevelDecibels (int channel) const noexcept
{
    if (channel < 0 || channel >= (int) wetLevelRamps.size())
        return computeTargetLevel();

    return wetLevelRamps[(size_t) channel].getCurrentValue();
}

bool MixableEffectBase::isRamping() const noexcept
{
    return ! wetLevelRamps.empty() && wetLevelRamps.front().isSmoothing();
}

void MixableEffectBase::notifyBypassedIfArmed()
{
    if (onBypassed != nullptr && bypassNotifyArmed)
    {
        bypassNotifyArmed = false;
        onBypassed();
    }
}

void MixableEffectBase::process (float* const* channels, int numChannels, int numSamples)
{
    float* noChannels[1] = { nullptr };

    if (numChannels <= 0 || channels == nullptr)
    {
        channels = noChannels;
        numChannels = 0;
    }

    numSamples = std::max (0, numSamples);

    if (! isPrepared())
    {
        // Without prepare there is no ramp and no scratch: the stage passes its input.
        juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
        preProcess (buffer);
        processDry (buffer);
        return;
    }

    const auto chunkLength = preparedBlockSize > 0 ? preparedBlockSize : numSamples;

    if (numSamples <= chunkLength)
    {
        processChunk (channels, numChannels, 0, numSamples);
        return;
    }

    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (channels, numChannels, start, std::min (chunkLength, numSamples - start));
}

void MixableEffectBase::processChunk (float* const* channels, int numChannels, int startSample, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numChannels, startSample, numSamples);

    preProcess (buffer);

    if (isFadedOut())
    {
        notifyBypassedIfArmed();
        processDry (buffer);
        return;
    }

    auto& ramp = wetLevelRamps.front();
    const auto fullyWet = (enabled ? 1.0 : 0.0) * mixPercent == 100.0
                          && ramp.getCurrentValue() == 0.0f
                          && ! ramp.isSmoothing();

    if (fullyWet)
    {
        processEffect (buffer);
        postProcess (buffer);
        return;
    }

    auto* level = scratch != nullptr && (size_t) scratchLevel < scratch->levels.size()
                      ? &scratch->levels[(size_t) scratchLevel]
                      : nullptr;

    const auto drySamplesNeeded = (size_t) numChannels * (size_t) numSamples;

    if (level == nullptr || level->wetGains.size() < (size_t) numSamples || level->dry.size() < drySamplesNeeded)
    {
        // Only reachable with a channel count far above the prepared one: keep the ramp moving
        // and run the stage wet rather than write past the scratch.
        ramp.skip (numSamples);
        copyRampToOtherChannels();
        processEffect (buffer);
        postProcess (buffer);
        return;
    }

    auto run = beginWetGainRun (numSamples);

    // A fading filter blends as it filters: the same sums, without the dry copy, the gain tables
    // and a second pass.
    if (processEffectBlended (buffer.getArrayOfWritePointers(), numChannels, numSamples, run))
    {
        finishWetGainRun (run);
        postProcess (buffer);
        return;
    }

    auto* wetGains = level->wetGains.data();
    auto* dryGains = level->dryGains.data();
    fillGainTables (wetGains, dryGains, numSamples, run);

    float* dryChannels[32];
    const auto numDryChannels = std::min (numChannels, (int) std::size (dryChannels));

    for (int c = 0; c < numDryChannels; ++c)
    {
        dryChannels[c] = level->dry.data() + (size_t) c * (size_t) numSamples;

        if (numSamples > 0)
            std::copy_n (buffer.getReadPointer (c), numSamples, dryChannels[c]);
    }

    juce::AudioBuffer<float> dryBuffer (numDryChannels > 0 ? dryChannels : channels, numDryChannels, numSamples);

    processEffect (buffer);
    processDry (dryBuffer);

    for (int c = 0; c < numDryChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* dry = dryBuffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
            out[i] = out[i] * wetGains[i] + dry[i] * dryGains[i];
    }

    postProcess (buffer);
}

MixableEffectBase::WetGainRun MixableEffectBase::beginWetGainRun (int numSamples)
{
    const auto& ramp = wetLevelRamps.front();
    WetGainRun run;

    if (! (ramp.isSmoothing() && numSamples > 0))
    {
        run.settledWet = decibelsToWetGain (ramp.getCurrentValue());
        return run;
    }

    // The level moves by a constant number of dB per sample, so the linear gain moves by a
    // constant factor: one power per block instead of one per sample. The factor stays while
    // the step does, which is the whole of a ramp.
    if (! (ramp.getStep() == rampRatioStep))
    {
        rampRatioStep = ramp.getStep();
        rampRatio = std::pow (10.0, (double) rampRatioStep / 20.0);
    }

    run.ramping = true;
    run.ratio = rampRatio;
    run.gain = std::pow (10.0, (double) ramp.getCurrentValue() / 20.0);
    run.decibels = ramp.getCurrentValue();
    run.step = ramp.getStep();

    // Every step short of the ramp's last adds the step to the level; the last lands on the target.
    const auto remaining = ramp.getRemainingSteps();
    run.lands = numSamples >= remaining;
    run.numMoving = run.lands ? remaining - 1 : numSamples;

    if (run.lands)
        run.settledWet = decibelsToWetGain (ramp.getTargetValue());

    return run;
}

void MixableEffectBase::finishWetGainRun (const WetGainRun& run)
{
    if (run.ramping)
    {
        auto& ramp = wetLevelRamps.front();
        ramp.takeSteps (run.numMoving, run.decibels);

        if (run.lands)
            ramp.getNextValue();
    }

    copyRampToOtherChannels();
}

void MixableEffectBase::fillGainTables (float* wetGains, float* dryGains, int numSamples, WetGainRun run)
{
    int i = 0;

    for (; i < run.numMoving; ++i)
    {
        const auto wet = run.nextMovingWet();
        wetGains[i] = wet;
        dryGains[i] = 1.0f - wet;
    }

    if (i < numSamples)
    {
        std::fill (wetGains + i, wetGains + numSamples, run.settledWet);
        std::fill (dryGains + i, dryGains + numSamples, 1.0f - run.settledWet);
    }

    finishWetGainRun (run);
}

void MixableEffectBase::copyRampToOtherChannels()
{
    for (size_t c = 1; c < wetLevelRamps.size(); ++c)
        wetLevelRamps[c] = wetLevelRamps.front();
}
