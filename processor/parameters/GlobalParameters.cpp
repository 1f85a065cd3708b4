// The twelve global parameter descriptions, as one table. Their change callbacks are connected
// in EffectBinding.cpp.

#include "processor/PluginProcessor.h"

#include "dsp/band/LogRange.h"
#include "processor/parameters/ParameterRow.h"
#include "processor/parameters/ParameterTexts.h"

#include <vector>

// Fills the twelve global descriptions of this processor, one row each, using the same
// ParameterRow table shape as the bands. Each row names a member pointer, id, host name, range and
// optionally a default, unit and text converters. Rows that stop early leave the remaining fields
// at ParameterRow's own defaults.
void ZelvarEQAudioProcessor::describeGlobals()
{
    using P = ZelvarEQAudioProcessor;
    using Kind = ParameterKind;
    using namespace ParameterTexts;

    // Static, so the table is built once and shared by every processor instance; the rows hold
    // member pointers, not this. Examples: mono_freq at its minimum and default of 19 Hz shows
    // "Off", and anything from 20 Hz up shows whole hertz. filter_solo is a floating range of 0..1
    // with step 1, so it only holds 0 or 1.
    static const std::vector<ParameterRow<P>> rows {
        { &P::internalBypassSpec, Kind::boolean, "int_bypass", "Bypass", switchRange },
        { &P::hostBypassSpec, Kind::boolean, "host_bypass", "Host Bypass", switchRange },
        { &P::inputGainSpec, Kind::floating, "in_gain", "Input Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB",
          [] (float v) { return withSign (v) + "dB"; } },
        { &P::outputGainSpec, Kind::floating, "out_gain", "Output Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB",
          [] (float v) { return oneDecimal (v) + "dB"; } },
        { &P::inputLimiterSpec, Kind::boolean, "in_limiter", "Input Limiter", switchRange },
        { &P::outputLimiterSpec, Kind::boolean, "out_limiter", "Output Limiter", switchRange },
        { &P::monoFrequencySpec, Kind::floating, "mono_freq", "Mono Frequency", makeLogRange (19.0f, 500.0f, 0.0f, 1.0f), 19.0f, "",
          [] (float v) { return v < 20.0f ? juce::String ("Off") : whole (v) + " Hz"; }, parseFrequency },
        { &P::stereoEnhanceSpec, Kind::floating, "stereo_enhance", "Stereo Enhance", { -100.0f, 100.0f, 1.0f }, 0.0f, "%",
          [] (float v) { return whole (v) + "%"; } },
        { &P::filterSoloSpec, Kind::floating, "filter_solo", "Filter Solo", { 0.0f, 1.0f, 1.0f }, 0.0f, "",
          [] (float v) { return juce::String (v > 0.5f ? "On" : "Off"); }, parseOnOff },
        // "smart_q" is a setting of the user's, not of a preset: loading a preset keeps it.
        { &P::smartQSpec, Kind::boolean, "smart_q", "Smart Q", switchRange, 0.0f, "", {}, {}, {}, false },
        { &P::sidechainSpec, Kind::boolean, "sidechain", "Sidechain", switchRange },
        { &P::scaleSwitchSpec, Kind::choice, "scale_switch", "Scale Switch", { 0.0f, 2.0f, 1.0f }, 0.0f, "", {}, {},
          { "1", "2", "3" } },
    };

    // Each row writes into the matching member of this instance.
    for (const auto& row : rows)
        row.describe (*this);
}
