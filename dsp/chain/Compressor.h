#pragma once

#include "dsp/filters/MixableEffectBase.h"
#include "dsp/filters/MixableProcessorWrapper.h"

#include <atomic>

/** The one-pole attack/release smoother of a compressor's gain reduction (in dB, as a
    positive amount). A time of 0 ms responds instantly.
*/
struct CompressorEnvelope
{
    float value[2] {};
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.0f;
    float oneMinusAttack = 1.0f;
    float releaseCoefficient = 0.0f;
    float oneMinusRelease = 1.0f;
    float sampleRate = 12345.0f;

    void updateCoefficients() noexcept;

    float process (float x) noexcept
    {
        auto& v = value[0];
        v += (x - v) * (x > v ? oneMinusAttack : oneMinusRelease);
        return v;
    }

    bool isInstantAttack() const noexcept    { return attackCoefficient == 0.0f; }
};

/** A feed-forward, soft-knee compressor with a peak detector linked over all channels, a
    smoothed gain reduction and an output gain stage. In limiter mode (infinite ratio, instant
    attack) it is a brick-wall limiter: no output sample exceeds the threshold level.

    Samples that are not finite are treated as silence: they are zeroed and never reach the
    detector, so a stray NaN or inf cannot lock up the envelope.
*/
class Compressor : public MixableEffectBase
{
public:
    Compressor();

    void setThreshold (float decibels);
    void setKnee (float decibels);
    void setRatio (float newRatio);
    void setLimiterMode (bool on);
    void setAttack (float milliseconds);
    void setRelease (float milliseconds);
    void setOutputGainDecibels (float decibels);

    /** The gain applied to the last processed sample, in dB (at most 0). Once the stage has
        faded out it keeps the last value it had. Safe to call from any thread.
    */
    float getGainReduction() const noexcept     { return gainReductionDb.load (std::memory_order_relaxed); }

    float getThreshold() const noexcept         { return thresholdDb; }
    float getKnee() const noexcept              { return kneeDb; }
    float getRatio() const noexcept             { return ratio; }
    float getSlope() const noexcept             { return slope; }
    bool isLimiterMode() const noexcept         { return limiterMode; }
    const CompressorEnvelope& getEnvelope() const noexcept  { return envelope; }

    /** The static curve: the gain in dB that the gain computer asks for at an input level in dB. */
    float computeStaticGain (float levelDb) const noexcept;

    void processDry (juce::AudioBuffer<float>& buffer) override;
    void preProcess (juce::AudioBuffer<float>& buffer) override;

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    void updateKnee() noexcept;
    void updateSlope() noexcept;

    float thresholdDb = 0.0f;
    float ratio = 4.0f;
    float kneeDb = 0.0f;
    float inverseKnee = 0.0f;
    float kneeUpperDb = 0.0f;
    float kneeLowerDb = 0.0f;
    float slope = 1.0f;
    float floorDb = -100.0f;
    bool limiterMode = false;
    float ceilingGain = 1.0f;
    std::atomic<float> gainReductionDb { 0.0f };
    CompressorEnvelope envelope;
    MixableProcessorWrapper<juce::dsp::Gain<float>> outputGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compressor)
};
