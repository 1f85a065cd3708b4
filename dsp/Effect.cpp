/*
 * Defines Effect's members. The constructor is defaulted, and prepare and process leave the
 * channels as they are. Of the setters, only setEnabled, setSidechainBuffer and
 * setAnalyserPosition keep what they are given; every other setter ignores its arguments. So
 * isEnabled and getAnalyserPosition are the only readers that see a change.
 */
#include "dsp/Effect.h"

Effect::Effect() = default;

void Effect::prepare (const juce::dsp::ProcessSpec&) {}

void Effect::process (float* const*, int, int) {}

void Effect::setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled; }

void Effect::setInputGain (float) {}
void Effect::setOutputGain (float) {}
void Effect::setInputLimiterEnabled (bool) {}
void Effect::setOutputLimiterEnabled (bool) {}
void Effect::setMonoFrequency (float) {}
void Effect::setStereoWidth (float) {}
void Effect::setSmartQ (bool) {}
// Only the address is kept: the buffer is not copied, and it stays the caller's. Passing nullptr
// clears it.
void Effect::setSidechainBuffer (juce::AudioBuffer<float>* buffer) { sidechainBuffer = buffer; }
// This is an atomic store, so getAnalyserPosition may read the value on another thread without a
// data race.
void Effect::setAnalyserPosition (int position) { analyserPosition.store (position); }

void Effect::setBandPower (bool, int) {}
void Effect::setBandQ (float, int) {}
void Effect::setBandGain (float, int) {}
void Effect::setBandMix (float, int) {}
void Effect::setBandFrequency (float, int) {}
void Effect::setBandWindowQ (float, int) {}
void Effect::setBandWindowWidth (float, int) {}
void Effect::setBandDynamic (bool, int) {}
void Effect::setBandThreshold (float, int) {}
void Effect::setBandAttack (float, int) {}
void Effect::setBandRelease (float, int) {}
void Effect::setBandAutoFlip (bool, int) {}
void Effect::setBandInOutScale (bool, int) {}
void Effect::setBandRatio (float, int) {}
void Effect::setBandStereoMode (int, int) {}
void Effect::setBandCenterOffset (float, int) {}
void Effect::setBandFilterMode (int, int) {}
void Effect::setBandFilterOrder (int, int) {}
void Effect::setBandNote (int, bool, int) {}
void Effect::setBandSolo (bool, int) {}
