/*
 * Declares Effect. It is prepared with a ProcessSpec, then processes an array of channel pointers
 * in place, and it takes its settings through one setter per global or per-band parameter. Each
 * band setter takes the band index last. The enabled flag and the analyser position can be read
 * back, and only the analyser position is atomic. The class cannot be copied, and setEnabled and
 * the destructor are virtual so that a subclass can take part.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The whole signal chain that the processor runs in place on the main bus.

    This is the chain's control surface: every parameter callback lands in one of these
    setters on the audio thread at the start of a block.
*/
class Effect
{
public:
    /* This is the count of bands that the band setters address. The stage benchmark sizes its
       table of band labels by it. */
    static constexpr int numBands = 6;

    Effect();
    /* This is virtual because setEnabled is, so a subclass deleted through an Effect pointer runs
       its own destructor. */
    virtual ~Effect() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (float* const* channels, int numChannels, int numSamples);

    virtual void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    void setInputGain (float decibels);
    void setOutputGain (float decibels);
    void setInputLimiterEnabled (bool on);
    void setOutputLimiterEnabled (bool on);
    void setMonoFrequency (float hz);
    void setStereoWidth (float percent);
    void setSmartQ (bool on);
    void setSidechainBuffer (juce::AudioBuffer<float>* buffer);
    void setAnalyserPosition (int position);

    void setBandPower (bool on, int band);
    void setBandQ (float percent, int band);
    void setBandGain (float decibels, int band);
    void setBandMix (float percent, int band);
    void setBandFrequency (float hz, int band);
    void setBandWindowQ (float windowQ, int band);
    void setBandWindowWidth (float octaves, int band);
    void setBandDynamic (bool on, int band);
    void setBandThreshold (float decibels, int band);
    void setBandAttack (float milliseconds, int band);
    void setBandRelease (float milliseconds, int band);
    void setBandAutoFlip (bool on, int band);
    void setBandInOutScale (bool on, int band);
    void setBandRatio (float ratio, int band);
    void setBandStereoMode (int mode, int band);
    void setBandCenterOffset (float cents, int band);
    void setBandFilterMode (int mode, int band);
    void setBandFilterOrder (int order, int band);
    void setBandNote (int pitchClass, bool on, int band);
    void setBandSolo (bool on, int band);

    int getAnalyserPosition() const noexcept { return analyserPosition.load(); }

private:
    bool enabled = true;
    /* This is atomic so that the getter can read it on a thread other than the one calling
       setAnalyserPosition. */
    std::atomic<int> analyserPosition { 0 };
    /* This pointer does not own its buffer. It is null until setSidechainBuffer is given a buffer. */
    juce::AudioBuffer<float>* sidechainBuffer = nullptr;

    /* Copying is forbidden. In debug builds the leak detector counts live instances. */
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Effect)
};
