#pragma once

#include "dsp/filters/MixableEffectBase.h"

#include <limits>

/** One second-order (or first-order) section: its coefficient designs, a direct-form I filter
    for up to two channels and the magnitude of its response for drawing.

    Owners write type, frequency, q and gainDb directly and call updateCoefficients, or use the
    setters, which redesign only when a value really changes (and not at all while the owner
    holds the section's designs).

    Every design runs in double precision on a frequency kept inside (1 Hz, 0.49 x sample rate),
    so a section stays stable whatever it is asked for; a design that still comes out non-finite
    leaves the previous coefficients in place. State that turns non-finite (a NaN input, say) is
    cleared at the end of the block, so the section recovers.
*/
class BiquadFilter : public MixableEffectBase
{
public:
    enum FilterType : int
    {
        highPass1 = 2,
        highPass2 = 3,
        peak = 4,
        matchedPeak = 6,
        matchedLowPass1 = 7,
        matchedLowPass2 = 8,
        bandPassBw = 10,
        lowShelf = 12,
        highShelf = 13
    };

    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    BiquadFilter() = default;

    /** Designs b0..a2 from the stored fields. A type without a design leaves them as they were. */
    void updateCoefficients();

    void setGainDecibels (float decibels);
    void setQ (double newQ);
    void setFrequency (double hz);
    void setType (int newType);

    /** While held, the setters only store their values. An owner holds a section it does not
        run for a while (its coefficients are out of date meanwhile), so that the section is not
        designed for every value it passes through; releasing the hold designs it once, if a
        value changed. prepare always designs it. */
    void holdDesigns (bool shouldHold);

    /** Clears both channels' memories. */
    void clearState() noexcept;

    float processSample (float sample, int channel) override;

    /** Linear magnitude of the response at a frequency, at the rate given to prepare. */
    double getMagnitudeForFrequency (float hz) const;

    Coefficients getCoefficients() const noexcept { return { b0, b1, b2, a1, a2 }; }

    /** True when the coefficients make the section pass its input exactly (numerator = denominator). */
    bool isIdentity() const noexcept { return identity; }

    /** True when the section is identity and both channels' histories have settled: a stereo
        block then only passes through. */
    bool passesStereoThrough() const noexcept;

    /** The same for the first channel alone, for a section that works on one signal. */
    bool passesMonoThrough() const noexcept;

    /** Leaves one channel's history as passing a block through would: its input history is its
        output history, the block's last two samples at the section's place (for a one-sample
        block, the last one only). */
    void settleAsPassThrough (int channel, double last, double beforeLast, int numSamples) noexcept;

    /** What process does with a block for a section that isSteady(), over a block no longer
        than its prepared size: the filter itself, without the block template around it. */
    void processSteady (float* const* channels, int numChannels, int numSamples) noexcept;

    /** How many designs this section has run since it was made: tells an owner (or a test)
        whether a call redesigned it. */
    int getDesignCount() const noexcept { return designCount; }

    int type = 0;
    double frequency = 20.0;
    double filterSampleRate = 44100.0;
    double q = 0.707;
    double gainDb = 0.0;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double xState[2][2] {};
    double yState[2][2] {};

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;
    bool processEffectBlended (float* const* channels, int numChannels, int numSamples, WetGainRun& run) noexcept override;

private:
    friend class SectionCascade;
    friend class DynamicNoteWavefront;
    friend class DynamicNoteChain;

    bool historySettled (int channel) const noexcept;

    /** The terms of the designs that depend only on the frequency and the sample rate. Each
        design reads only some of them, and only those are worked out for a new frequency. */
    struct FrequencyTerms
    {
        /** Makes the terms that a design of the type reads hold for the frequency and rate. */
        void update (int filterType, double hz, double rate) noexcept;

        double forHz = std::numeric_limits<double>::quiet_NaN();
        double forRate = std::numeric_limits<double>::quiet_NaN();
        double designHz = 0.0, w0 = 0.0, K = 0.0, sinW0 = 0.0, cosW0 = 1.0, sinHalfSquared = 0.0;
        bool hasTangent = false, hasSineAndCosine = false, hasHalfSine = false;
    };

    /** Designs now, or only notes that a design is due while the designs are held. */
    void redesign()
    {
        if (designsHeld)
            designPending = true;
        else
            updateCoefficients();
    }

    /** The gain's power of ten in the designs that have one, kept while the type and gain stay:
        a section moved only in frequency or Q needs it once. */
    struct GainTerm
    {
        void update (int filterType, double decibels) noexcept;

        double forDecibels = std::numeric_limits<double>::quiet_NaN();
        int forType = -1;
        double value = 1.0;
    };

    static bool design (int filterType, const FrequencyTerms& terms, const GainTerm& gainTerm, double quality, double rate,
                        Coefficients& result);
    /** How a block's outputs are written: as they are, or blended with the inputs by the wet
        gains of a fading section, either those that move with its ramp or the settled one after. */
    enum class Blend
    {
        none,
        moving,
        settled
    };

    /** The wet and dry gains of one sample of a fading section, in the ramp's order. */
    template <Blend blend>
    static void nextGains (WetGainRun& run, float settledDry, float& wet, float& dry) noexcept;

    template <Blend blend>
    void processMono (float* data, int numSamples, WetGainRun* run) noexcept;
    template <Blend blend>
    void processStereo (float* left, float* right, int numSamples, WetGainRun* run) noexcept;
    void passThrough (const float* data, int channel, int numSamples) noexcept;
    void sanitiseState (int channel) noexcept;

    FrequencyTerms frequencyTerms;
    GainTerm gainTerm;
    bool identity = true;
    bool designsHeld = false;
    bool designPending = false;
    int designCount = 0;
};
