#include "dsp/chain/Compressor.h"

#include "dsp/filters/NonFiniteSamples.h"

#include <cmath>

namespace
{
// Negative or non-finite times would make the coefficient grow past 1 and the envelope diverge.
float sanitiseTime (float milliseconds) noexcept
{
    return std::isfinite (milliseconds) ? juce::jmax (0.0f, milliseconds) : 0.0f;
}

float coefficientFor (float milliseconds, float sampleRate) noexcept
{
    if (juce::approximatelyEqual (milliseconds, 0.0f) || sampleRate <= 0.0f)
        return 0.0f;

    return std::exp (-1.0f / (sampleRate * 0.001f * milliseconds));
}
} // namespace

void CompressorEnvelope::updateCoefficients() noexcept
{
    attackCoefficient = coefficientFor (attackMs, sampleRate);
    oneMinusAttack = 1.0f - attackCoefficient;
    releaseCoefficient = coefficientFor (releaseMs, sampleRate);
    oneMinusRelease = 1.0f - releaseCoefficient;
}

Compressor::Compressor()
{
    envelope.updateCoefficients();
    updateSlope();
    updateKnee();
    outputGain.processor.setGainDecibels (0.0f);
    outputGain.processor.setRampDurationSeconds (0.02);
}

void Compressor::setThreshold (float decibels)
{
    if (! std::isfinite (decibels))
        return;

    thresholdDb = decibels;
    updateKnee();
}

void Compressor::setKnee (float decibels)
{
    if (! std::isfinite (decibels))
        return;

    kneeDb = juce::jmax (0.0f, decibels);
    updateKnee();
}

void Compressor::setRatio (float newRatio)
{
    // Below 1:1 the curve would expand; the ratio only ever compresses.
    ratio = std::isnan (newRatio) ? 1.0f : juce::jmax (1.0f, newRatio);
    updateSlope();
}

void Compressor::setLimiterMode (bool on)
{
    limiterMode = on;
    updateSlope();
}

void Compressor::setAttack (float milliseconds)
{
    envelope.attackMs = sanitiseTime (milliseconds);
    envelope.updateCoefficients();
}

void Compressor::setRelease (float milliseconds)
{
    envelope.releaseMs = sanitiseTime (milliseconds);
    envelope.updateCoefficients();
}

void Compressor::setOutputGainDecibels (float decibels)
{
    if (std::isfinite (decibels))
        outputGain.processor.setGainDecibels (decibels);
}

void Compressor::updateKnee() noexcept
{
    kneeLowerDb = thresholdDb - kneeDb / 2.0f;
    kneeUpperDb = thresholdDb + kneeDb / 2.0f;

    if (kneeDb != 0.0f)
        inverseKnee = 1.0f / kneeDb;

    ceilingGain = (float) std::pow (10.0, (double) thresholdDb / 20.0);
}

void Compressor::updateSlope() noexcept
{
    slope = limiterMode ? 1.0f : 1.0f - 1.0f / ratio;
}

float Compressor::computeStaticGain (float levelDb) const noexcept
{
    float gain;

    if (kneeLowerDb <= levelDb && levelDb <= kneeUpperDb)
    {
        const auto overLower = levelDb - kneeLowerDb;
        gain = -slope * overLower * overLower * inverseKnee / 2.0f;
    }
    else
    {
        gain = (thresholdDb - levelDb) * slope;
    }

    return juce::jmax (juce::jmin (gain, 0.0f), floorDb);
}

void Compressor::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    envelope.sampleRate = (float) spec.sampleRate;
    envelope.value[0] = envelope.value[1] = 0.0f;
    envelope.updateCoefficients();
    prepareChild (outputGain, spec);
}

void Compressor::preProcess (juce::AudioBuffer<float>& buffer)
{
    // Zeroed before the dry copy is taken, so a fading stage does not mix them back in.
    if (! isFadedOut())
        zeroNonFiniteSamples (buffer);
}

void Compressor::processDry (juce::AudioBuffer<float>&)
{
    // The envelope starts afresh when the stage comes back; the reading keeps its last value,
    // as every meter stands still while its stage is off.
    if (isFadedOut())
        envelope.value[0] = 0.0f;
}

void Compressor::processEffect (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    const auto isClear = buffer.hasBeenCleared();
    const auto hardCeiling = limiterMode && envelope.isInstantAttack();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto appliedGainDb = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto level = 0.0f;

        if (! isClear)
            for (int channel = 0; channel < numChannels; ++channel)
                level = juce::jmax (level, std::abs (channels[channel][i]));

        const auto levelDb = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb;
        const auto gainDb = -envelope.process (-computeStaticGain (levelDb));
        auto gain = gainDb <= floorDb ? 0.0f : std::pow (10.0f, gainDb * 0.05f);

        // The dB round trip can leave the product a few ulps above the ceiling; a brick wall
        // must not let those through.
        appliedGainDb = gainDb;

        if (hardCeiling && level * gain > ceilingGain)
        {
            gain = ceilingGain / level;

            while (gain > 0.0f && level * gain > ceilingGain)
                gain = std::nextafter (gain, 0.0f);

            appliedGainDb = juce::jmin (gainDb, 20.0f * std::log10 (gain));
        }

        if (! isClear && gain != 1.0f)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = gain == 0.0f ? 0.0f : channels[channel][i] * gain;
        }
    }

    gainReductionDb.store (appliedGainDb, std::memory_order_relaxed);
    outputGain.process (channels, numChannels, numSamples);
}
