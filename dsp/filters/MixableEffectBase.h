#pragma once

#include "dsp/filters/WetLevelRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

/** The base of every processing stage: an on/off switch and a wet/dry mix that always move as a
    35 ms linear ramp of the wet level in decibels, and a block template that runs the stage's
    hooks in a fixed order and skips a stage that has completely faded out.

    A derived stage implements prepareEffect and processEffect; the other hooks are optional.

    Work memory: the dry copy and the per-sample gain tables live in a scratch area that is sized
    by prepare and shared by a whole tree of stages (a parent hands its scratch to its children
    through prepareChild). Each nesting level has its own slot, so a filter bank and its four
    hundred sub-filters need three slots, not four hundred buffers, and nothing is allocated
    while processing. A block longer than the prepared maximum is processed in chunks of the
    prepared size.
*/
class MixableEffectBase
{
public:
    static constexpr double defaultRampLengthSeconds = 0.035;
    static constexpr float silentLevelDecibels = -100.0f;

    MixableEffectBase() = default;
    virtual ~MixableEffectBase() = default;

    /** Switches the stage on or off through its wet-level ramp. Returns the negation of the new state. */
    virtual bool setEnabled (bool on);

    /** Sizes the ramps (one per channel) and the shared scratch, stores the rate, then calls prepareEffect. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Sets the wet share in percent (0..100) through the ramp. */
    void setMix (double percent);

    /** Runs the block template in place on the caller's channels. */
    void process (float* const* channels, int numChannels, int numSamples);

    /** The per-sample template on one channel's ramp. */
    inline float processSampleMixed (float sample, int channel)
    {
        if (channel < 0 || channel >= (int) wetLevelRamps.size())
            return processDrySample (sample, channel);

        auto& ramp = wetLevelRamps[(size_t) channel];

        if (! ramp.isSmoothing())
        {
            if (ramp.getCurrentValue() == silentLevelDecibels)
            {
                notifyBypassedIfArmed();
                return processDrySample (sample, channel);
            }

            if (ramp.getCurrentValue() == 0.0f)
                return processSample (sample, channel);
        }

        const auto wet = processSample (sample, channel);
        const auto dry = processDrySample (sample, channel);
        const auto gain = decibelsToWetGain (ramp.getNextValue());
        return (1.0f - gain) * dry + gain * wet;
    }

    virtual void processDry (juce::AudioBuffer<float>&) {}
    virtual void preProcess (juce::AudioBuffer<float>&) {}
    virtual void postProcess (juce::AudioBuffer<float>&) {}
    virtual float processSample (float sample, int /*channel*/) { return sample; }
    virtual float processDrySample (float sample, int /*channel*/) { return sample; }

    bool isEnabled() const noexcept                 { return enabled; }
    double getMix() const noexcept                  { return mixPercent; }
    double getSampleRate() const noexcept           { return sampleRate.load (std::memory_order_relaxed); }
    bool isPrepared() const noexcept                { return ! wetLevelRamps.empty(); }
    int getPreparedBlockSize() const noexcept       { return preparedBlockSize; }
    int getPreparedChannels() const noexcept        { return (int) wetLevelRamps.size(); }

    /** The wet level of one channel's ramp in dB (channel 0 unless given). */
    float getWetLevelDecibels (int channel = 0) const noexcept;
    float getTargetWetLevelDecibels() const noexcept   { return computeTargetLevel(); }
    bool isRamping() const noexcept;

    /** True when the block template would skip the stage (disabled or at 0 %, and faded to -100 dB). */
    bool isFadedOut() const noexcept
    {
        if (enabled && mixPercent != 0.0)
            return false;

        if (wetLevelRamps.empty())
            return true;

        return (int) wetLevelRamps.front().getCurrentValue() == (int) silentLevelDecibels;
    }

    /** True when processing a block would do nothing at all: faded out with no bypass callback pending.
        Owners may then leave the call out, which matters for banks of hundreds of filters. */
    bool isIdle() const noexcept
    {
        return isFadedOut() && ! (bypassNotifyArmed && onBypassed != nullptr);
    }

    /** True when the block template would hand a block straight to processEffect: prepared,
        enabled, fully wet and with no ramp moving. An owner may then run the stage's work
        itself, as the template would. */
    bool isSteady() const noexcept
    {
        if (wetLevelRamps.empty() || ! enabled || mixPercent != 100.0)
            return false;

        const auto& ramp = wetLevelRamps.front();
        return ramp.getCurrentValue() == 0.0f && ! ramp.isSmoothing();
    }

    /** Called once when a disabled stage has fully faded out. */
    std::function<void()> onBypassed;

    /** Wet gain of a level in dB: 0 at or below -100 dB, else 10^(dB/20) in single precision. */
    static float decibelsToWetGain (float decibels) noexcept
    {
        return decibels <= silentLevelDecibels ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    }

protected:
    virtual void prepareEffect (const juce::dsp::ProcessSpec& spec) = 0;
    virtual void processEffect (juce::AudioBuffer<float>& buffer) = 0;

    /** A block's wet gains as the ramp gives them: each of the first numMoving samples moves the
        level by the step and the linear gain by the step's factor; the samples after them keep
        settledWet (the dry gain is always 1 - wet). */
    struct WetGainRun
    {
        int numMoving = 0;
        float decibels = 0.0f, step = 0.0f;
        double gain = 1.0, ratio = 1.0;
        float settledWet = 1.0f;
        bool ramping = false, lands = false;

        float nextMovingWet() noexcept
        {
            decibels += step;
            gain *= ratio;
            return decibels <= silentLevelDecibels ? 0.0f : (float) gain;
        }
    };

    /** For a stage whose dry path passes its input (no processDry) and that runs on exactly the
        given channels: runs processEffect and blends each output sample with its input as
        out * wet + in * (1 - wet), the gains taken from the run in order, in one pass and without
        a dry copy or gain tables. Returns false, having touched neither the channels nor the run,
        where the stage leaves that to the block template. */
    virtual bool processEffectBlended (float* const* /*channels*/, int /*numChannels*/, int /*numSamples*/,
                                       WetGainRun& /*run*/) noexcept
    {
        return false;
    }

    /** Prepares a sub-stage so that it works in this stage's scratch, one nesting level deeper. */
    void prepareChild (MixableEffectBase& child, const juce::dsp::ProcessSpec& spec);

    double rampLengthSeconds = defaultRampLengthSeconds;
    bool enabled = true;
    double mixPercent = 100.0;
    // Written by prepare on the host's thread; the editor and its analyser thread read it meanwhile.
    std::atomic<double> sampleRate { 48000.0 };
    bool bypassNotifyArmed = false;
    std::vector<WetLevelRamp> wetLevelRamps;

private:
    struct ScratchLevel
    {
        std::vector<float> dry, wetGains, dryGains;
    };

    struct Scratch
    {
        std::vector<ScratchLevel> levels;
        void reserve (size_t numLevels, size_t drySamples, size_t blockSamples);
    };

    float computeTargetLevel() const noexcept;
    void notifyBypassedIfArmed();
    void processChunk (float* const* channels, int numChannels, int startSample, int numSamples);
    WetGainRun beginWetGainRun (int numSamples);
    void finishWetGainRun (const WetGainRun& run);
    void fillGainTables (float* wetGains, float* dryGains, int numSamples, WetGainRun run);
    void copyRampToOtherChannels();

    // The gain factor of one ramp step, for the step it was worked out for.
    float rampRatioStep = std::numeric_limits<float>::quiet_NaN();
    double rampRatio = 1.0;

    std::shared_ptr<Scratch> scratch;
    int scratchLevel = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE (MixableEffectBase)
};
