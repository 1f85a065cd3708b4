#pragma once

#include "BiquadFilter.h"
#include "FilterTypes.h"
#include "HighOrderFilter.h"

#include <array>

/** One EQ band: every filter the band can need in any of its nine modes, of which the selected
    mode's sub-filters are switched on, processed in place on the stereo signal or on its mid or
    side part, and optionally band-limited for soloing.

    The Effect runs six of these on the audio thread; the EQ graph keeps six more on the message
    thread only to ask them for magnitude responses. Every setter redesigns a section only when a
    value really changes, so a band can be reconfigured every block at no cost.

    Sub-filters are public so that the band configuration, the dynamics and the tests can reach
    them; only this class processes them.
*/
class FilterBank : public MixableEffectBase
{
public:
    static constexpr int numNotes = EqualiserNoteGrid::numNotes;

    FilterBank();

    void setFilterMode (int newMode);
    void setFrequency (int forMode, float hz);
    void setGain (int forMode, float decibels);
    void setQ (int forMode, float newQ);
    void setFilterOrder (int newOrder);

    void setNoteEnabled (int note, bool on);
    void setNoteFrequency (int note, float hz);
    void setNoteGain (int note, float decibels);
    void setNoteQ (int note, float newQ);

    void setSolo (bool on);
    void setSoloEdge (int which, float hz);
    void setStereoMode (int newStereoMode);
    void setSidechainBuffer (juce::AudioBuffer<float>* buffer) noexcept    { sidechainBuffer = buffer; }
    void setDynamic (bool on) noexcept                                     { dynamic = on; }

    float getNoteFrequency (int note) const noexcept;
    bool isNoteEnabled (int note) const noexcept;
    float getNoteGain (int note) const noexcept;
    float getGain() const noexcept                  { return gain; }
    bool isDynamic() const noexcept                 { return dynamic; }
    int getFilterMode() const noexcept              { return mode; }
    int getStereoMode() const noexcept              { return stereoMode; }
    int getFilterOrder() const noexcept             { return order; }
    bool isSoloed() const noexcept                  { return solo; }
    int getUpdateInterval() const noexcept          { return updateInterval; }

    /** True when a note's tuned frequency lies where its filter is run: from 19 Hz up to just
        below half the sample rate. Notes outside are skipped (and still drawn). */
    bool isNoteInProcessedRange (int note) const noexcept;

    /** Linear magnitude for drawing: the band's filter of the current mode, or with note >= 0 in
        the harmonic modes that note's filter; side picks the half-gain member of a magic shelf. */
    float getMagnitudeForFrequency (float hz, int note = -1, bool side = false) const;

    int updateInterval = 16;
    int updatePhase = 0;
    int mode = FilterMode::harmonicPeak;
    int stereoMode = StereoMode::stereo;
    juce::AudioBuffer<float> asideBuffer;

    HighOrderFilter soloLow, soloHigh;

    std::array<BiquadFilter, numNotes> notePeaks;
    std::array<BiquadFilter, numNotes> noteDetectors;
    std::array<BiquadFilter, numNotes> noteDynamicPeaks;
    std::array<float, numNotes> noteGains {};

    float gain = 0.0f;
    HighOrderFilter lowCut, highCut;
    BiquadFilter peak, peakDynamic, detector;
    std::array<BiquadFilter, 2> lowShelves, highShelves, lowShelvesDynamic, highShelvesDynamic;

    juce::AudioBuffer<float>* sidechainBuffer = nullptr;
    bool dynamic = false;
    int order = 1;
    bool solo = false;

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;

private:
    /** Notes that may have work to do (enabled, fading or with a bypass callback pending). The
        static loop visits only these, so a band with few notes does not touch 137 filters. */
    std::array<bool, numNotes> notePending {};

    static bool isValidNote (int note) noexcept { return note >= 0 && note < numNotes; }

    void processBlock (juce::AudioBuffer<float>& buffer);
    void processStaticBranch (juce::AudioBuffer<float>& buffer, int firstShelfMember);
    void processDynamicBranch (juce::AudioBuffer<float>& buffer);
    void processStaticShelves (juce::AudioBuffer<float>& buffer, int firstShelfMember);
    void processSolo (juce::AudioBuffer<float>& buffer);

    static void run (MixableEffectBase& stage, juce::AudioBuffer<float>& buffer);

    JUCE_DECLARE_NON_COPYABLE (FilterBank)
};
