// Every parameter's road from the host to the signal chain: the change callback of each
// description, run on the audio thread at the start of the block after a change (see
// ParameterManager::processPendingChanges), calls one setter of the Effect.

#include "processor/PluginProcessor.h"

namespace
{
bool isOn (float value) noexcept { return value > 0.5f; }

void bindBand (BandParameterSet& set, Effect& effect)
{
    const auto b = set.bandIndex;

    set.power.onChange = [&effect, b] (float v) { effect.setBandPower (isOn (v), b); };
    set.qFactor.onChange = [&effect, b] (float v) { effect.setBandQ (v, b); };
    set.gain.onChange = [&effect, b] (float v) { effect.setBandGain (v, b); };
    set.mix.onChange = [&effect, b] (float v) { effect.setBandMix (v, b); };
    set.nodeCenter.onChange = [&effect, b] (float v) { effect.setBandFrequency (v, b); };
    set.windowQ.onChange = [&effect, b] (float v) { effect.setBandWindowQ (v, b); };
    set.windowWidth.onChange = [&effect, b] (float v) { effect.setBandWindowWidth (v, b); };
    set.dynamic.onChange = [&effect, b] (float v) { effect.setBandDynamic (isOn (v), b); };
    set.threshold.onChange = [&effect, b] (float v) { effect.setBandThreshold (v, b); };
    set.attack.onChange = [&effect, b] (float v) { effect.setBandAttack (v, b); };
    set.release.onChange = [&effect, b] (float v) { effect.setBandRelease (v, b); };
    set.autoFlip.onChange = [&effect, b] (float v) { effect.setBandAutoFlip (isOn (v), b); };
    set.inOutScale.onChange = [&effect, b] (float v) { effect.setBandInOutScale (isOn (v), b); };
    set.dynamicRatio.onChange = [&effect, b] (float v) { effect.setBandRatio (v, b); };
    set.stereoMode.onChange = [&effect, b] (float v) { effect.setBandStereoMode (static_cast<int> (v), b); };
    set.centerOffset.onChange = [&effect, b] (float v) { effect.setBandCenterOffset (v, b); };
    set.filterMode.onChange = [&effect, b] (float v) { effect.setBandFilterMode (static_cast<int> (v), b); };
    set.filterOrder.onChange = [&effect, b] (float v) { effect.setBandFilterOrder (static_cast<int> (v), b); };

    for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
        set.noteParameters.getReference (pitchClass).onChange = [&effect, pitchClass, b] (float v)
        {
            effect.setBandNote (pitchClass, isOn (v), b);
        };
}
} // namespace

void ZelvarEQAudioProcessor::bindParametersToEffect()
{
    internalBypassSpec.onChange = [this] (float v) { internalBypass = isOn (v); updateEnabled(); };
    hostBypassSpec.onChange = [this] (float v) { hostBypass = isOn (v); updateEnabled(); };
    inputGainSpec.onChange = [this] (float v) { effect.setInputGain (v); };
    outputGainSpec.onChange = [this] (float v) { effect.setOutputGain (v); };
    inputLimiterSpec.onChange = [this] (float v) { effect.setInputLimiterEnabled (isOn (v)); };
    outputLimiterSpec.onChange = [this] (float v) { effect.setOutputLimiterEnabled (isOn (v)); };
    monoFrequencySpec.onChange = [this] (float v) { effect.setMonoFrequency (v); };
    stereoEnhanceSpec.onChange = [this] (float v) { effect.setStereoWidth (v); };
    smartQSpec.onChange = [this] (float v) { effect.setSmartQ (isOn (v)); };

    // Read on the audio thread by processBlock itself: "filter_solo" solos the selected band and
    // "sidechain" picks the detector's input. A slot switch plays the slot at once and goes on
    // to the message thread (ScaleSlots.cpp).
    scaleSwitchSpec.onChange = [this] (float v) { playScaleSlot (static_cast<int> (v)); };

    for (auto& band : bandParameters)
        bindBand (*band, effect);
}
