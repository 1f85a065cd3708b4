#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

/** The envelope follower of one dynamic note or of a band: a peak hold that decays at the
    release rate, smoothed at the attack rate. A rising input passes straight into the hold stage
    and reaches the output through the attack smoothing; a falling input decays with the release
    coefficient. All state is in double precision.
*/
class NoteEnvelope
{
public:
    /** The numerator of every coefficient: after the attack or release time a step has covered
        all but e^-4.47 (about 1.1 %) of its way. */
    static constexpr float timeConstant = -4.470036f;

    /** The only follower mode: peak hold with release, then attack smoothing. */
    static constexpr int peakHoldMode = 3;

    NoteEnvelope();

    /** Stores the sample rate, recomputes both coefficients, sizes the per-channel state (new
        entries 0) and resets it. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Sets every hold and state entry to 0. */
    void reset() noexcept;

    void setAttack (float milliseconds);
    void setRelease (float milliseconds);

    float getAttackMs() const noexcept          { return attackMs; }
    float getReleaseMs() const noexcept         { return releaseMs; }
    double getAttackCoeff() const noexcept      { return attackCoeff; }
    double getReleaseCoeff() const noexcept     { return releaseCoeff; }
    double getSampleRate() const noexcept       { return sampleRate; }
    int getNumChannels() const noexcept         { return (int) state.size(); }

    /** exp (timeConstant / (ms x 0.001 x rate)); 0 (no smoothing) for 0 ms. */
    static double computeCoefficient (float milliseconds, double rate) noexcept;

    /** One step of the follower on one channel. A non-finite input leaves the state as it is,
        so a damaged sample cannot stick in the envelope. */
    float process (int channel, float x) noexcept
    {
        if (channel < 0 || channel >= (int) state.size())
            return x;

        auto& held = hold[(size_t) channel];
        auto& out = state[(size_t) channel];

        if (std::isfinite (x))
        {
            const auto input = (double) x;
            held = std::max ((1.0 - releaseCoeff) * input + releaseCoeff * held, input);
            out = attackCoeff * out + (1.0 - attackCoeff) * held;
        }

        return (float) out;
    }

    /** process() on each of a run of inputs in turn; returns the last output. */
    float processRun (int channel, const float* inputs, int numInputs) noexcept
    {
        if (numInputs <= 0)
            return 0.0f;

        if (channel < 0 || channel >= (int) state.size())
            return inputs[numInputs - 1];

        auto held = hold[(size_t) channel];
        auto out = state[(size_t) channel];
        const auto release = releaseCoeff, attack = attackCoeff;

        for (int i = 0; i < numInputs; ++i)
        {
            const auto x = inputs[i];

            if (std::isfinite (x))
            {
                const auto input = (double) x;
                held = std::max ((1.0 - release) * input + release * held, input);
                out = attack * out + (1.0 - attack) * held;
            }
        }

        hold[(size_t) channel] = held;
        state[(size_t) channel] = out;
        return (float) out;
    }

    int mode = peakHoldMode;

private:
    friend class DynamicNoteWavefront;
    friend class DynamicNoteChain;

    double sampleRate = 48000.0;
    float attackMs = 30.0f;
    double attackCoeff = 0.0;
    float releaseMs = 100.0f;
    double releaseCoeff = 0.0;
    std::vector<double> hold, state;
};
