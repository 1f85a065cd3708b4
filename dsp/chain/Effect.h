#pragma once

#include "dsp/band/BandConfiguration.h"
#include "dsp/chain/Compressor.h"
#include "dsp/band/FilterBank.h"
#include "dsp/metering/FloatFifo.h"
#include "dsp/metering/LevelMeters.h"
#include "dsp/metering/MeterDataSource.h"
#include "dsp/filters/MixableEffectBase.h"
#include "dsp/filters/MixableProcessorWrapper.h"
#include "dsp/chain/MonoMaker.h"
#include "dsp/chain/StereoEnhancer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

/** Where the analyser taps listen: the value of the "fft_pos_id" state property. */
struct AnalyserPosition
{
    enum Value : int
    {
        pre = 0,
        post = 1,
        preAndPost = 2,
        off = 3
    };
};

/** The stages of a block in the order the chain runs them; a profiler that watches the chain
    (Effect::setStageObserver) is told as each one finishes. */
struct ChainStage
{
    enum Value : int
    {
        blockStart,         // reported as a block begins: what came before is the caller's
        bandConfiguration,
        sidechainHandOff,
        inputGain,
        inputLimiter,
        nonFiniteScan,
        inputMeters,
        inputTap,
        firstBand,
        bandCascade = firstBand + 6,
        monoMaker,
        stereoEnhancer,
        outputGain,
        outputLimiter,
        outputMeters,
        outputTap,
        numStages
    };
};

/** Told by the chain, on the audio thread, each time a stage of a block has finished. */
struct ChainStageObserver
{
    virtual ~ChainStageObserver() = default;
    virtual void stageFinished (int stage) noexcept = 0;
};

/** The whole signal chain that the processor runs in place on the main bus: input gain and
    limiter, input meters and the pre-EQ tap, six EQ bands, the mono maker, the stereo enhancer,
    output gain and limiter, output meters and the post-EQ tap.

    Every parameter callback lands in one of the setters on the audio thread at the start of a
    block. The band setters only store their value and mark the band; each marked band is
    configured once at the start of the next block, so a preset load that changes all 180 band
    parameters costs six band configurations instead of 180, and a band's configuration hands its
    bank only what changed.

    Every processed block puts exactly one block of samples into each analyser queue (silence
    where the tap is off); a bypassed chain queues nothing and leaves the meters where they were.
*/
class Effect : public MixableEffectBase,
               public MeterDataSource
{
public:
    static constexpr int numBands = 6;
    static constexpr int numGridNotes = FilterBank::numGridNotes;
    static constexpr int notesPerOctave = 12;
    static constexpr float limiterThresholdDecibels = -0.1f;
    static_assert (ChainStage::bandCascade == ChainStage::firstBand + numBands);

    Effect();
    ~Effect() override = default;

    /** The bypass switch: fades the chain, both gain stages and both limiters together. */
    bool setEnabled (bool shouldBeEnabled) override;

    void setInputGain (float decibels);
    void setOutputGain (float decibels);
    void setInputLimiterEnabled (bool on);
    void setOutputLimiterEnabled (bool on);
    void setMonoFrequency (float hz);
    void setStereoWidth (float percent);
    void setSmartQ (bool on);
    void setSidechainBuffer (juce::AudioBuffer<float>* buffer);

    /** Any thread. */
    void setAnalyserPosition (int position);

    /** Lets a profiler watch where a block's time goes (nullptr: nobody watches). Set it only
        while no block runs. */
    void setStageObserver (ChainStageObserver* observer) noexcept   { stageObserver = observer; }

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

    //==============================================================================
    int getAnalyserPosition() const noexcept { return analyserPosition.load(); }

    /** Handed once to the analyser views, whose "FFT Thread" is each queue's only reader. */
    FloatFifo& getInputAnalyserFifo() noexcept     { return inputAnalyserFifo; }
    FloatFifo& getOutputAnalyserFifo() noexcept    { return outputAnalyserFifo; }

    /** Message thread: the newest coefficients of a band's dynamic filter (note -1) or of one of
        its note filters, consuming those written in about elapsedMs; nothing when none waited. */
    std::optional<CoefficientSnapshot> getDynamicSnapshot (int note, float elapsedMs, int band);

    /** dB, at most 0. Any thread. */
    float getInputLimiterGainReduction() const noexcept     { return inputLimiter.getGainReduction(); }
    float getOutputLimiterGainReduction() const noexcept    { return outputLimiter.getGainReduction(); }

    float getPeakHoldLevel (int meter) const override;
    float getPeakLevel (int meter, int channel) const override;
    float getRmsLevel (int meter, int channel) const override;

    /** The meters of the input (0) or the output (1); null for any other index. */
    const MeterSet* getMeterSet (int meter) const noexcept;

    //==============================================================================
    /** The state of the chain as the setters left it, for the audio thread and tests. A band's
        bank shows a stored change only after the next block has configured it.
    */
    struct BandValues : BandSettings
    {
        float threshold = 0.0f;
        float ratio = 4.0f;
        int stereoMode = StereoMode::stereo;
        float attack = 1.0f;
        float release = 1000.0f;
        bool dynamic = false;
    };

    BandValues getBandValues (int band) const noexcept;
    const FilterBank& getBank (int band) const noexcept                { return banks[(size_t) juce::jlimit (0, numBands - 1, band)]; }
    bool isBandConfigurationPending (int band) const noexcept;

    /** Configures every band whose values changed since it was last configured. The chain does
        this itself before each block; the processor also calls it before preparing, so the
        stages start their ramps at the configuration the first block will ask for.
    */
    void applyPendingBandConfiguration() { configurePendingBands(); }
    bool isSmartQOn() const noexcept                                   { return bandValues.front().smartQ; }
    const juce::Array<float>& getNoteFrequencies() const noexcept      { return noteFrequencies; }
    const MonoMaker& getMonoMaker() const noexcept                     { return monoMaker; }
    const StereoEnhancer& getStereoEnhancer() const noexcept           { return stereoEnhancer; }
    const Compressor& getInputLimiter() const noexcept                 { return inputLimiter; }
    const Compressor& getOutputLimiter() const noexcept                { return outputLimiter; }
    bool isInputLimiterOn() const noexcept                             { return inputLimiterOn; }
    bool isOutputLimiterOn() const noexcept                            { return outputLimiterOn; }
    float getInputGainLinear() const noexcept                          { return inputGain.processor.getGainLinear(); }
    float getOutputGainLinear() const noexcept                         { return outputGain.processor.getGainLinear(); }
    const juce::AudioBuffer<float>* getSidechainBuffer() const noexcept   { return sidechainBuffer; }

protected:
    void prepareEffect (const juce::dsp::ProcessSpec& spec) override;
    void processEffect (juce::AudioBuffer<float>& buffer) override;
    void preProcess (juce::AudioBuffer<float>& buffer) override;

private:
    static bool isValidBand (int band) noexcept { return band >= 0 && band < numBands; }

    template <typename Member, typename ValueType>
    void storeBandValue (int band, Member member, ValueType value);
    template <typename Member, typename ValueType, typename BankSetter>
    void storeAndPassToBank (int band, Member member, ValueType value, BankSetter setter);
    void markBand (int band) noexcept;
    void configureBandNow (int band);
    void configurePendingBands();
    void handSidechainToBanks (int numSamples);
    void processBanks (juce::AudioBuffer<float>& buffer);
    void pushSilence (FloatFifo& fifo, int numSamples);
    static void runGain (MixableProcessorWrapper<juce::dsp::Gain<float>>& stage, float* const* channels, int numChannels, int numSamples);
    void pushChannelMean (FloatFifo& fifo, const juce::AudioBuffer<float>& buffer);
    void updateLimiterSwitches();

    void finishStage (int stage) noexcept
    {
        if (stageObserver != nullptr)
            stageObserver->stageFinished (stage);
    }

    FloatFifo inputAnalyserFifo;
    FloatFifo outputAnalyserFifo;
    std::atomic<int> analyserPosition { AnalyserPosition::pre };
    juce::Array<float> noteFrequencies;
    std::array<BandValues, numBands> bandValues;
    std::array<bool, numBands> bandPending {};
    std::array<FilterBank, numBands> banks;
    std::array<BandConfiguration, numBands> bandConfigurations;
    SectionCascade bandCascade;
    MonoMaker monoMaker;
    StereoEnhancer stereoEnhancer;
    juce::AudioBuffer<float>* sidechainBuffer = nullptr;
    juce::AudioBuffer<float> sidechainView;
    int sidechainOffset = 0;
    int preparedChannelCount = 0;
    std::vector<float> tapBuffer;
    MeterSet inputMeters;
    MeterSet outputMeters;
    MixableProcessorWrapper<juce::dsp::Gain<float>> inputGain;
    MixableProcessorWrapper<juce::dsp::Gain<float>> outputGain;
    Compressor inputLimiter;
    Compressor outputLimiter;
    bool inputLimiterOn = false;
    bool outputLimiterOn = false;
    ChainStageObserver* stageObserver = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Effect)
};
