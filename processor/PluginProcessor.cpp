#include "processor/PluginProcessor.h"

#include "dsp/LogRange.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterTexts.h"

namespace
{
const juce::String stateTreeType ("ZELVAR_EQ");

namespace StateKeys
{
const juce::Identifier selectedBankIndex ("selected_bank_index");
const juce::Identifier panelsShowing ("panels_showing");
const juce::Identifier useSharpNotes ("use_sharp_notes");
const juce::Identifier fftPosition ("fft_pos_id");
const juce::Identifier scaleGlobalState ("scale_global_state");
const juce::Identifier scaleLockOn ("scale_lock_on");
const juce::Identifier detectionEnabled ("detection_enabled_id");
const juce::String rootNoteSelection ("node_root_note_selection_");
const juce::String keySelection ("node_key_selection_");
} // namespace StateKeys

void describeBool (ParameterSpec& spec, const juce::String& id, const juce::String& name)
{
    spec.kind = ParameterKind::boolean;
    spec.id = id;
    spec.name = name;
    spec.defaultValue = 0.0f;
}

void describeFloat (ParameterSpec& spec, const juce::String& id, const juce::String& name,
                    juce::NormalisableRange<float> range, float defaultValue, const juce::String& label = {})
{
    spec.kind = ParameterKind::floating;
    spec.id = id;
    spec.name = name;
    spec.range = range;
    spec.defaultValue = defaultValue;
    spec.label = label;
}
} // namespace

//==============================================================================
ZelvarEQAudioProcessor::ZelvarEQAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
{
    describeLeadingGlobals();

    for (int band = 0; band < numBands; ++band)
        bandParameters[static_cast<std::size_t> (band)] = std::make_unique<BandParameterSet> (band, effect);

    describeTrailingGlobals();

    juce::Array<ParameterSpec> hostOrder;
    hostOrder.ensureStorageAllocated (numParameters);

    for (auto* spec : { &internalBypassSpec, &hostBypassSpec, &inputGainSpec, &outputGainSpec,
                        &inputLimiterSpec, &outputLimiterSpec, &monoFrequencySpec, &stereoEnhanceSpec })
        hostOrder.add (*spec);

    for (auto& band : bandParameters)
        for (auto* spec : band->parameters)
            hostOrder.add (*spec);

    for (auto* spec : { &filterSoloSpec, &smartQSpec, &sidechainSpec, &scaleSwitchSpec })
        hostOrder.add (*spec);

    jassert (hostOrder.size() == numParameters);
    parameterManager.createValueTreeState (hostOrder, *this, stateTreeType, nullptr);

    fileWatcherThread.startThread();

    parameterManager.getValueTreeState().state.addListener (this);
    setDefaultStateProperties();
}

ZelvarEQAudioProcessor::~ZelvarEQAudioProcessor()
{
    parameterManager.getValueTreeState().state.removeListener (this);
}

void ZelvarEQAudioProcessor::describeLeadingGlobals()
{
    using namespace ParameterTexts;

    describeBool (internalBypassSpec, "int_bypass", "Bypass");
    internalBypassSpec.onChange = [this] (float v) { internalBypass = v > 0.5f; updateEnabled(); };

    describeBool (hostBypassSpec, "host_bypass", "Host Bypass");
    hostBypassSpec.onChange = [this] (float v) { hostBypass = v > 0.5f; updateEnabled(); };

    describeFloat (inputGainSpec, "in_gain", "Input Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB");
    inputGainSpec.valueToText = [] (float v) { return withSign (v) + "dB"; };
    inputGainSpec.onChange = [this] (float v) { effect.setInputGain (v); };

    describeFloat (outputGainSpec, "out_gain", "Output Gain", { -24.0f, 24.0f, 0.1f }, 0.0f, "dB");
    outputGainSpec.valueToText = [] (float v) { return oneDecimal (v) + "dB"; };
    outputGainSpec.onChange = [this] (float v) { effect.setOutputGain (v); };

    describeBool (inputLimiterSpec, "in_limiter", "Input Limiter");
    inputLimiterSpec.onChange = [this] (float v) { effect.setInputLimiterEnabled (v > 0.5f); };

    describeBool (outputLimiterSpec, "out_limiter", "Output Limiter");
    outputLimiterSpec.onChange = [this] (float v) { effect.setOutputLimiterEnabled (v > 0.5f); };

    describeFloat (monoFrequencySpec, "mono_freq", "Mono Frequency", makeLogRange (19.0f, 500.0f, 0.0f, 1.0f), 19.0f);
    monoFrequencySpec.valueToText = [] (float v) { return v < 20.0f ? juce::String ("Off") : whole (v) + " Hz"; };
    monoFrequencySpec.textToValue = [] (const juce::String& text) { return parseFrequency (text); };
    monoFrequencySpec.onChange = [this] (float v) { effect.setMonoFrequency (v); };

    describeFloat (stereoEnhanceSpec, "stereo_enhance", "Stereo Enhance", { -100.0f, 100.0f, 1.0f }, 0.0f, "%");
    stereoEnhanceSpec.valueToText = [] (float v) { return whole (v) + "%"; };
    stereoEnhanceSpec.onChange = [this] (float v) { effect.setStereoWidth (v); };
}

void ZelvarEQAudioProcessor::describeTrailingGlobals()
{
    describeFloat (filterSoloSpec, "filter_solo", "Filter Solo", { 0.0f, 1.0f, 1.0f }, 0.0f);
    filterSoloSpec.valueToText = [] (float v) { return juce::String (v > 0.5f ? "On" : "Off"); };
    filterSoloSpec.textToValue = [] (const juce::String& text) { return ParameterTexts::parseOnOff (text); };

    describeBool (smartQSpec, "smart_q", "Smart Q");
    smartQSpec.restoreWithPreset = false;
    smartQSpec.onChange = [this] (float v) { effect.setSmartQ (v > 0.5f); };

    describeBool (sidechainSpec, "sidechain", "Sidechain");

    scaleSwitchSpec.kind = ParameterKind::choice;
    scaleSwitchSpec.id = "scale_switch";
    scaleSwitchSpec.name = "Scale Switch";
    scaleSwitchSpec.choices = { "1", "2", "3" };
    scaleSwitchSpec.range = { 0.0f, 2.0f, 1.0f };
    scaleSwitchSpec.defaultValue = 0.0f;
}

void ZelvarEQAudioProcessor::updateEnabled()
{
    effect.setEnabled (! internalBypass && ! hostBypass);
}

void ZelvarEQAudioProcessor::setDefaultStateProperties()
{
    auto& state = parameterManager.getValueTreeState().state;
    state.setProperty (StateKeys::selectedBankIndex, 3, nullptr);
    state.setProperty (StateKeys::useSharpNotes, true, nullptr);
    state.setProperty (StateKeys::fftPosition, 2, nullptr);
    state.setProperty (StateKeys::scaleGlobalState, true, nullptr);
    state.setProperty (StateKeys::scaleLockOn, true, nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        state.setProperty (StateKeys::rootNoteSelection + juce::String (band), 9, nullptr);
        state.setProperty (StateKeys::keySelection + juce::String (band), 1, nullptr);
    }
}

//==============================================================================
const juce::String ZelvarEQAudioProcessor::getName() const { return "Zelvar EQ"; }
bool ZelvarEQAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* ZelvarEQAudioProcessor::createEditor()
{
    return new ZelvarEQPluginEditor (*this);
}

juce::AudioProcessorParameter* ZelvarEQAudioProcessor::getBypassParameter() const
{
    return parameterManager.getParameter ("host_bypass");
}

bool ZelvarEQAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void ZelvarEQAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto numChannels = getMainBusNumOutputChannels();
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                        static_cast<juce::uint32> (numChannels) };
    effect.prepare (spec);
    inputCopy.setSize (numChannels, maximumBlockSize, false, true, true);
}

void ZelvarEQAudioProcessor::releaseResources() {}

void ZelvarEQAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    auto mainIn = getBusBuffer (buffer, true, 0);

    inputCopy.makeCopyOf (mainIn, true);

    parameterManager.processPendingChanges();

    const auto solo = parameterManager.getParameterValue ("filter_solo") > 0.5f;
    const auto selected = selectedBand.load();

    for (int band = 0; band < numBands; ++band)
        effect.setBandSolo (solo && band == selected, band);

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto useSidechain = parameterManager.getParameterValue ("sidechain") > 0.5f;
    juce::AudioBuffer<float>* detectorBuffer = &inputCopy;

    if (getBusCount (true) > 1 && getBus (true, 1) != nullptr)
    {
        const auto sidechainIn = getBusBuffer (buffer, true, 1);
        sidechainCopy.makeCopyOf (sidechainIn, true);

        if (sidechainCopy.getNumChannels() > 0 && useSidechain)
            detectorBuffer = &sidechainCopy;
    }

    effect.setSidechainBuffer (detectorBuffer);
    effect.process (mainIn.getArrayOfWritePointers(), mainIn.getNumChannels(), mainIn.getNumSamples());
}

void ZelvarEQAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    parameterManager.writeState (destination);
}

void ZelvarEQAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    parameterManager.restoreState (data, sizeInBytes);
}

//==============================================================================
const juce::String ZelvarEQAudioProcessor::getInputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
const juce::String ZelvarEQAudioProcessor::getOutputChannelName (int channelIndex) const { return juce::String (channelIndex + 1); }
bool ZelvarEQAudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool ZelvarEQAudioProcessor::isOutputChannelStereoPair (int) const { return true; }
double ZelvarEQAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool ZelvarEQAudioProcessor::acceptsMidi() const { return false; }
bool ZelvarEQAudioProcessor::producesMidi() const { return false; }
int ZelvarEQAudioProcessor::getNumPrograms() { return 1; }
int ZelvarEQAudioProcessor::getCurrentProgram() { return 0; }
void ZelvarEQAudioProcessor::setCurrentProgram (int) {}
const juce::String ZelvarEQAudioProcessor::getProgramName (int) { return {}; }
void ZelvarEQAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::File ZelvarEQAudioProcessor::getAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Orvane Audio")
        .getChildFile ("Zelvar EQ");
}

juce::File ZelvarEQAudioProcessor::getPresetsFolder()
{
    auto folder = getAppDataFolder().getChildFile ("Presets");

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

juce::File ZelvarEQAudioProcessor::getUserPresetsFolder()
{
    auto folder = getPresetsFolder().getChildFile ("User");

    if (! folder.exists())
        folder.createDirectory();

    return folder;
}

int ZelvarEQAudioProcessor::getSelectedBankIndex() const
{
    return static_cast<int> (parameterManager.getValueTreeState().state.getProperty (StateKeys::selectedBankIndex, 3));
}

void ZelvarEQAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == StateKeys::selectedBankIndex)
        selectedBand = static_cast<int> (tree.getProperty (property));
    else if (property == StateKeys::detectionEnabled)
        detectionEnabled = static_cast<bool> (tree.getProperty (property));
    else if (property == StateKeys::fftPosition)
        effect.setAnalyserPosition (static_cast<int> (tree.getProperty (property)));
}

void ZelvarEQAudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    selectedBand = static_cast<int> (tree.getProperty (StateKeys::selectedBankIndex, 0));
    effect.setAnalyserPosition (static_cast<int> (tree.getProperty (StateKeys::fftPosition, 0)));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvarEQAudioProcessor();
}
