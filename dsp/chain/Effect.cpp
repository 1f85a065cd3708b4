#include "dsp/chain/Effect.h"

#include "dsp/filters/NonFiniteSamples.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float initialNoteGainDecibels = -3.0f;
constexpr float initialNoteQ = 6.5f;
constexpr double limiterReleaseMilliseconds = 10.0;
constexpr float meterFloorDecibels = -100.0f;

void configureLimiter (Compressor& limiter)
{
    limiter.setAttack (0.0f);
    limiter.setRelease ((float) limiterReleaseMilliseconds);
    limiter.setKnee (0.0f);
    limiter.setLimiterMode (true);
    limiter.setThreshold (Effect::limiterThresholdDecibels);
}

} // namespace

Effect::Effect()
    : noteFrequencies (EqualiserNoteGrid::makeBaseFrequencies())
{
    for (int band = 0; band < numBands; ++band)
    {
        auto& bank = banks[(size_t) band];

        for (int note = 0; note < numGridNotes; ++note)
        {
            bank.setNoteGain (note, initialNoteGainDecibels);
            bank.setNoteQ (note, initialNoteQ);
        }

        configureBandNow (band);
    }

    configureLimiter (inputLimiter);
    configureLimiter (outputLimiter);
}

//==============================================================================
bool Effect::setEnabled (bool shouldBeEnabled)
{
    const auto result = MixableEffectBase::setEnabled (shouldBeEnabled);

    inputGain.setEnabled (shouldBeEnabled);
    outputGain.setEnabled (shouldBeEnabled);
    updateLimiterSwitches();
    return result;
}

void Effect::updateLimiterSwitches()
{
    inputLimiter.setEnabled (enabled && inputLimiterOn);
    outputLimiter.setEnabled (enabled && outputLimiterOn);
}

void Effect::setInputGain (float decibels)
{
    inputGain.processor.setGainDecibels (decibels);
}

void Effect::setOutputGain (float decibels)
{
    outputGain.processor.setGainDecibels (decibels);
}

void Effect::setInputLimiterEnabled (bool on)
{
    inputLimiterOn = on;
    inputLimiter.setEnabled (on && enabled);
}

void Effect::setOutputLimiterEnabled (bool on)
{
    outputLimiterOn = on;
    outputLimiter.setEnabled (on && enabled);
}

void Effect::setMonoFrequency (float hz)
{
    monoMaker.setFrequency (hz);
}

void Effect::setStereoWidth (float percent)
{
    stereoEnhancer.setStereoWidth (percent);
}

void Effect::setSmartQ (bool on)
{
    for (int band = 0; band < numBands; ++band)
        storeBandValue (band, &BandValues::smartQ, on);
}

void Effect::setSidechainBuffer (juce::AudioBuffer<float>* buffer)
{
    sidechainBuffer = buffer;
    sidechainOffset = 0;
}

void Effect::setAnalyserPosition (int position)
{
    analyserPosition.store (position);
}

//==============================================================================
void Effect::markBand (int band) noexcept
{
    if (isValidBand (band))
        bandPending[(size_t) band] = true;
}

bool Effect::isBandConfigurationPending (int band) const noexcept
{
    return isValidBand (band) && bandPending[(size_t) band];
}

void Effect::configureBandNow (int band)
{
    bandConfigurations[(size_t) band].apply (bandValues[(size_t) band], noteFrequencies, banks[(size_t) band]);

    bandPending[(size_t) band] = false;
}

void Effect::configurePendingBands()
{
    for (int band = 0; band < numBands; ++band)
        if (bandPending[(size_t) band])
            configureBandNow (band);
}

Effect::BandValues Effect::getBandValues (int band) const noexcept
{
    return bandValues[(size_t) juce::jlimit (0, numBands - 1, band)];
}

template <typename Member, typename ValueType>
void Effect::storeBandValue (int band, Member member, ValueType value)
{
    if (! isValidBand (band))
        return;

    // A value written again unchanged (a scale slot loaded with the toggles the band has, a host
    // writing back what it read) configures nothing: configuring a band sets its note filters up
    // again, which moves the output in its last bits from that block on, so the output would
    // depend on when the writer ran.
    auto& stored = bandValues[(size_t) band].*member;

    if (stored == value)
        return;

    stored = value;
    markBand (band);
}

void Effect::setBandPower (bool on, int band)                 { storeBandValue (band, &BandValues::power, on); }
void Effect::setBandQ (float percent, int band)               { storeBandValue (band, &BandValues::q, percent); }
void Effect::setBandGain (float decibels, int band)           { storeBandValue (band, &BandValues::gain, decibels); }
void Effect::setBandFrequency (float hz, int band)            { storeBandValue (band, &BandValues::frequency, hz); }
void Effect::setBandWindowQ (float windowQ, int band)         { storeBandValue (band, &BandValues::windowQ, windowQ); }
void Effect::setBandWindowWidth (float octaves, int band)     { storeBandValue (band, &BandValues::windowWidth, octaves); }
void Effect::setBandAutoFlip (bool on, int band)              { storeBandValue (band, &BandValues::autoFlip, on); }
void Effect::setBandInOutScale (bool on, int band)            { storeBandValue (band, &BandValues::inOutScale, on); }
void Effect::setBandCenterOffset (float cents, int band)      { storeBandValue (band, &BandValues::centerOffset, cents); }
void Effect::setBandFilterMode (int mode, int band)           { storeBandValue (band, &BandValues::filterMode, mode); }
void Effect::setBandFilterOrder (int order, int band)         { storeBandValue (band, &BandValues::order, order); }

void Effect::setBandNote (int pitchClass, bool on, int band)
{
    if (! isValidBand (band) || pitchClass < 0 || pitchClass >= notesPerOctave)
        return;

    auto& stored = bandValues[(size_t) band].inKey[(size_t) pitchClass];

    if (stored == on)
        return;

    stored = on;
    markBand (band);
}

// The dynamics and the stereo mode take effect in the bank at once; the rest of a band's
// configuration waits for the band to be configured again.
template <typename Member, typename ValueType, typename BankSetter>
void Effect::storeAndPassToBank (int band, Member member, ValueType value, BankSetter setter)
{
    if (! isValidBand (band))
        return;

    bandValues[(size_t) band].*member = value;
    (banks[(size_t) band].*setter) (value);
}

void Effect::setBandThreshold (float decibels, int band)    { storeAndPassToBank (band, &BandValues::threshold, decibels, &FilterBank::setThreshold); }
void Effect::setBandRatio (float ratio, int band)           { storeAndPassToBank (band, &BandValues::ratio, ratio, &FilterBank::setRatio); }
void Effect::setBandAttack (float milliseconds, int band)   { storeAndPassToBank (band, &BandValues::attack, milliseconds, &FilterBank::setAttack); }
void Effect::setBandRelease (float milliseconds, int band)  { storeAndPassToBank (band, &BandValues::release, milliseconds, &FilterBank::setRelease); }
void Effect::setBandDynamic (bool on, int band)             { storeAndPassToBank (band, &BandValues::dynamic, on, &FilterBank::setDynamic); }
void Effect::setBandStereoMode (int mode, int band)         { storeAndPassToBank (band, &BandValues::stereoMode, mode, &FilterBank::setStereoMode); }

void Effect::setBandMix (float percent, int band)
{
    if (isValidBand (band))
        banks[(size_t) band].setMix ((double) percent);
}

void Effect::setBandSolo (bool on, int band)
{
    if (isValidBand (band))
        banks[(size_t) band].setSolo (on);
}

std::optional<CoefficientSnapshot> Effect::getDynamicSnapshot (int note, float elapsedMs, int band)
{
    if (! isValidBand (band))
        return std::nullopt;

    return banks[(size_t) band].readSnapshot (note, elapsedMs);
}

//==============================================================================
const MeterSet* Effect::getMeterSet (int meter) const noexcept
{
    if (meter == 0)
        return &inputMeters;

    if (meter == 1)
        return &outputMeters;

    return nullptr;
}

float Effect::getPeakHoldLevel (int meter) const
{
    const auto* meters = getMeterSet (meter);

    if (meters == nullptr)
        return 0.0f;

    const auto held = meters->getPeakHoldLevel();
    const auto decibels = held > 0.0 ? std::max ((double) meterFloorDecibels, 20.0 * std::log10 (held))
                                     : (double) meterFloorDecibels;
    return (float) (decibels / meters->getPeakFollower (0).getFloorDb());
}

float Effect::getPeakLevel (int meter, int channel) const
{
    const auto* meters = getMeterSet (meter);

    if (meters == nullptr || channel < 0 || channel >= MeterSet::numChannels)
        return 0.0f;

    const auto& follower = meters->getPeakFollower (channel);
    return (float) (std::min (follower.getLevel(), 0.0) / follower.getFloorDb());
}

float Effect::getRmsLevel (int meter, int channel) const
{
    const auto* meters = getMeterSet (meter);

    if (meters == nullptr || channel < 0 || channel >= MeterSet::numChannels)
        return 0.0f;

    const auto& follower = meters->getRmsFollower (channel);
    return (float) (1.0 - std::min (follower.getLevel(), 0.0) / follower.getFloorDb());
}

//==============================================================================
void Effect::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    prepareChild (inputGain, spec);
    prepareChild (outputGain, spec);

    for (auto& bank : banks)
        prepareChild (bank, spec);

    prepareChild (monoMaker, spec);
    prepareChild (stereoEnhancer, spec);

    tapBuffer.assign (std::max<size_t> (tapBuffer.size(), (size_t) spec.maximumBlockSize), 0.0f);

    inputMeters.setSampleRate (spec.sampleRate);
    outputMeters.setSampleRate (spec.sampleRate);

    prepareChild (inputLimiter, spec);
    prepareChild (outputLimiter, spec);

    preparedChannelCount = (int) spec.numChannels;
}

void Effect::handSidechainToBanks (int numSamples)
{
    juce::AudioBuffer<float>* detector = nullptr;

    // The banks' detectors keep state only for the prepared channels, and a block longer than
    // the prepared size arrives here in parts: hand on the matching part of the prepared width.
    if (sidechainBuffer != nullptr && sidechainBuffer->getNumSamples() >= sidechainOffset + numSamples)
    {
        const auto channels = std::min ({ sidechainBuffer->getNumChannels(), preparedChannelCount, MeterSet::numChannels });

        if (channels > 0)
        {
            float* pointers[MeterSet::numChannels] {};

            for (int c = 0; c < channels; ++c)
                pointers[c] = const_cast<float*> (sidechainBuffer->getReadPointer (c, sidechainOffset));

            sidechainView.setDataToReferTo (pointers, channels, numSamples);
            detector = &sidechainView;
        }
    }

    for (auto& bank : banks)
        bank.setSidechainBuffer (detector);

    sidechainOffset += numSamples;
}

void Effect::preProcess (juce::AudioBuffer<float>& buffer)
{
    finishStage (ChainStage::blockStart);
    configurePendingBands();
    finishStage (ChainStage::bandConfiguration);
    handSidechainToBanks (buffer.getNumSamples());
    finishStage (ChainStage::sidechainHandOff);

    runGain (inputGain, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    finishStage (ChainStage::inputGain);
    inputLimiter.process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    finishStage (ChainStage::inputLimiter);
}

void Effect::runGain (MixableProcessorWrapper<juce::dsp::Gain<float>>& stage, float* const* channels, int numChannels, int numSamples)
{
    // A settled gain of exactly 1 leaves every sample as it is.
    if (stage.isSteady() && ! stage.processor.isSmoothing() && stage.processor.getGainLinear() == 1.0f)
        return;

    stage.process (channels, numChannels, numSamples);
}

void Effect::pushSilence (FloatFifo& fifo, int numSamples)
{
    fifo.addGenerated (numSamples, [] (float* destination, int, int count) { std::fill_n (destination, count, 0.0f); });
}

void Effect::pushChannelMean (FloatFifo& fifo, const juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // A stereo or mono tap is written straight into the queue in one pass.
    if (numChannels == 2)
    {
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);

        fifo.addGenerated (numSamples, [left, right] (float* destination, int first, int count)
        {
            for (int i = 0; i < count; ++i)
                destination[i] = (left[first + i] + right[first + i]) * 0.5f;
        });

        return;
    }

    if (numChannels == 1)
    {
        fifo.addToFifo (buffer.getReadPointer (0), numSamples);
        return;
    }

    auto* mean = tapBuffer.data();

    if (numChannels > 0)
    {
        juce::FloatVectorOperations::copy (mean, buffer.getReadPointer (0), numSamples);

        for (int c = 1; c < numChannels; ++c)
            juce::FloatVectorOperations::add (mean, buffer.getReadPointer (c), numSamples);

        juce::FloatVectorOperations::multiply (mean, 1.0f / (float) numChannels, numSamples);
    }
    else
    {
        std::fill_n (mean, numSamples, 0.0f);
    }

    fifo.addToFifo (mean, numSamples);
}

void Effect::processBanks (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Banks that come to settled sections in series run as one wavefront across bands.
    auto flush = [&]
    {
        if (! bandCascade.isEmpty())
        {
            bandCascade.process (channels[0], channels[1], numSamples);
            finishStage (ChainStage::bandCascade);
        }
    };

    for (int band = 0; band < numBands; ++band)
    {
        auto& bank = banks[(size_t) band];

        if (bank.isFadedOut())
        {
            finishStage (ChainStage::firstBand + band);
            continue;
        }

        // A band at rest leaves the signal as it is; it only needs the signal at its place.
        if (bank.isAtRest (numChannels, numSamples))
        {
            flush();
            bank.passAtRest (channels, numSamples);
            finishStage (ChainStage::firstBand + band);
            continue;
        }

        const auto sections = bank.countSteadySections (numChannels, numSamples);

        if (sections < 0)
        {
            flush();
            bank.process (channels, numChannels, numSamples);
            finishStage (ChainStage::firstBand + band);
            continue;
        }

        if (bandCascade.size() + sections > SectionCascade::maxSections)
            flush();

        bank.appendSteadySections (bandCascade, numSamples);
        finishStage (ChainStage::firstBand + band);
    }

    flush();
}

void Effect::processEffect (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    // Only a block longer than any prepared one gets here; the base splits longer blocks.
    if (tapBuffer.size() < (size_t) numSamples)
        tapBuffer.resize ((size_t) numSamples);

    // Read once for the whole block; a value outside the four positions counts as off.
    auto position = analyserPosition.load();

    if (position < AnalyserPosition::pre || position > AnalyserPosition::off)
        position = AnalyserPosition::off;

    // The input limiter zeroes non-finite samples only while it runs; nothing after this point
    // may keep one in its state.
    zeroNonFiniteSamples (buffer);
    finishStage (ChainStage::nonFiniteScan);

    if (position == AnalyserPosition::off)
    {
        pushSilence (inputAnalyserFifo, numSamples);
        pushSilence (outputAnalyserFifo, numSamples);
    }

    inputMeters.process (buffer.getArrayOfReadPointers(), numChannels, numSamples);
    finishStage (ChainStage::inputMeters);

    if (position == AnalyserPosition::pre)
        pushSilence (outputAnalyserFifo, numSamples);

    if (position == AnalyserPosition::pre || position == AnalyserPosition::preAndPost)
        pushChannelMean (inputAnalyserFifo, buffer);

    finishStage (ChainStage::inputTap);
    processBanks (buffer);

    auto* const* channels = buffer.getArrayOfWritePointers();

    monoMaker.process (channels, numChannels, numSamples);
    finishStage (ChainStage::monoMaker);
    stereoEnhancer.process (channels, numChannels, numSamples);
    finishStage (ChainStage::stereoEnhancer);
    runGain (outputGain, channels, numChannels, numSamples);
    finishStage (ChainStage::outputGain);
    outputLimiter.process (channels, numChannels, numSamples);
    finishStage (ChainStage::outputLimiter);

    outputMeters.process (buffer.getArrayOfReadPointers(), numChannels, numSamples);
    finishStage (ChainStage::outputMeters);

    if (position == AnalyserPosition::post)
    {
        pushSilence (inputAnalyserFifo, numSamples);
        pushChannelMean (outputAnalyserFifo, buffer);
    }
    else if (position == AnalyserPosition::preAndPost)
    {
        pushChannelMean (outputAnalyserFifo, buffer);
    }

    finishStage (ChainStage::outputTap);
}
