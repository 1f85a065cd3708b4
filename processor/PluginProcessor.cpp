#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

//==============================================================================
ZelvarEQAudioProcessor::ZelvarEQAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false))
{
    describeGlobals();

    for (int band = 0; band < numBands; ++band)
        bandParameters[static_cast<std::size_t> (band)] = std::make_unique<BandParameterSet> (band);

    bindParametersToEffect();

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
    parameterManager.createValueTreeState (hostOrder, *this, StateKeys::treeType.toString(), nullptr);
    hostBypassParameter = parameterManager.getParameter (hostBypassSpec.id);
    filterSoloParameter = parameterManager.getParameter ("filter_solo");
    sidechainParameter = parameterManager.getParameter ("sidechain");

    for (int band = 0; band < numBands; ++band)
        for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            noteToggleIndices[(size_t) (band * BandParameterSet::numNoteToggles + pitchClass)]
                = parameterManager.getIndexOf (bandParameters[(size_t) band]->noteParameters.getReference (pitchClass).id);

    presetManager = std::make_unique<ZelvarEQ::PresetManager> (*this, &parameterManager.getValueTreeState(), getPresetsFolder(),
                                                                ".zeq", &fileWatcherThread, [] (const juce::File&) { return true; });
    presetManager->setStateLock (&scaleStateLock);
    favoritesManager = std::make_unique<ZelvarEQ::FavoritesManager> (preferences, *presetManager);

    fileWatcherThread.startThread();

    resetToDefaultPreset();
    parameterManager.getValueTreeState().state.removeProperty (StateKeys::scaleFactor, nullptr);

    parameterManager.getValueTreeState().state.addListener (this);
    setDefaultStateProperties();

    for (int slot = 0; slot < StateKeys::numScaleSlots; ++slot)
        saveScaleSlot (slot);
}

ZelvarEQAudioProcessor::~ZelvarEQAudioProcessor()
{
    teardownHold.hold();

    {
        // A restore on a host thread ends before anything is taken down; the hand-off runs no more.
        const juce::ScopedLock lock (scaleStateLock);
        messageThreadHandOff.shutDown();
    }

    // The watchers of the presets folder and the preferences file stop before their owners go.
    fileWatcherThread.stopThread (fileWatcherStopTimeoutMs);

    // The listener sits on the state object's own tree, which follows every tree a restore puts
    // in place: it comes off the tree it went on.
    parameterManager.getValueTreeState().state.removeListener (this);
    favoritesManager.reset();
    presetManager.reset();
}

void ZelvarEQAudioProcessor::updateEnabled()
{
    effect.setEnabled (! internalBypass && ! hostBypass);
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
    // Hosts ask for it on every block, so it is looked up once, at construction.
    return hostBypassParameter;
}

namespace
{
bool isMonoWithSidechain (const juce::AudioProcessor::BusesLayout& layouts)
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::mono() && ! layouts.getChannelSet (true, 1).isDisabled();
}
} // namespace

bool ZelvarEQAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.getMainInputChannelSet() != output)
        return false;

    // A mono pair is offered only while the sidechain is off. Ardour 7 switches the sidechain on
    // for a mono strict-I/O track and asks for a mono output (with a sidechain input, mono in and
    // out), yet hands the plug-in buffers for the whole stereo layout; JUCE's VST3 wrapper, once
    // switched to mono, answers a host that breaks the layout with silence. Refusing that request
    // and every mono pair JUCE would fall back on keeps the plug-in stereo, as the buffers are.
    // The question alone cannot say whether the sidechain is to be on: JUCE's wrapper asks it with
    // the sidechain's channel set both for an arrangement the host makes while it keeps the bus
    // off (setBusArrangements) and for a layout that switches the bus on (activateBus). So the
    // answer refuses a mono pair while the bus is on, and applyBusLayouts refuses a mono pair in
    // a layout that would switch it on, whichever the host does first.
    if (isMonoWithSidechain (layouts))
        if (const auto* sidechain = getBus (true, 1); sidechain != nullptr && sidechain->isEnabled())
            return false;

    return true;
}

bool ZelvarEQAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    // Every layout the processor takes passes here, each bus's set its real state (disabled for a
    // bus that stays off): a mono pair never comes with the sidechain on.
    if (isMonoWithSidechain (layouts))
        return false;

    return juce::AudioProcessor::applyBusLayouts (layouts);
}

void ZelvarEQAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto numChannels = getMainBusNumOutputChannels();
    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize),
                                        static_cast<juce::uint32> (numChannels) };
    // The chain takes the current parameter values before it is prepared, so that its stages
    // start at the settings the first block applies instead of fading into them.
    parameterManager.applyCurrentValues();
    effect.applyPendingBandConfiguration();
    effect.prepare (spec);
    inputCopy.setSize (numChannels, maximumBlockSize, false, true, true);

    // Sized here for the widest sidechain a host can give, so the audio thread only reuses it.
    sidechainCopy.setSize (juce::jmax (2, getChannelCountOfBus (true, 1)), maximumBlockSize, false, true, true);
    keyDetector.prepare (spec);
}

void ZelvarEQAudioProcessor::releaseResources() {}

void ZelvarEQAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto ins = getTotalNumInputChannels();
    auto mainIn = getBusBuffer (buffer, true, 0);

    inputCopy.makeCopyOf (mainIn, true);

    takingBlockChanges = true;
    parameterManager.processPendingChanges();
    takingBlockChanges = false;

    const auto solo = ParameterManager::plainValueOf (*filterSoloParameter) > 0.5f;
    const auto selected = selectedBand.load();

    for (int band = 0; band < numBands; ++band)
        effect.setBandSolo (solo && band == selected, band);

    runKeyDetection (mainIn);

    // Every channel past the inputs is cleared, also those of a host buffer wider than the
    // layout, so no host reads its own input back from a channel the processor does not own.
    for (int channel = ins; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    const auto useSidechain = ParameterManager::plainValueOf (*sidechainParameter) > 0.5f;
    juce::AudioBuffer<float>* detectorBuffer = &inputCopy;

    if (getBusCount (true) > 1 && getBus (true, 1) != nullptr)
    {
        const auto sidechainIn = getBusBuffer (buffer, true, 1);
        sidechainCopy.setSize (sidechainIn.getNumChannels(), sidechainIn.getNumSamples(), false, false, true);

        for (int channel = 0; channel < sidechainIn.getNumChannels(); ++channel)
            sidechainCopy.copyFrom (channel, 0, sidechainIn, channel, 0, sidechainIn.getNumSamples());

        if (sidechainCopy.getNumChannels() > 0 && useSidechain)
            detectorBuffer = &sidechainCopy;
    }

    effect.setSidechainBuffer (detectorBuffer);
    effect.process (mainIn.getArrayOfWritePointers(), mainIn.getNumChannels(), mainIn.getNumSamples());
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
const juce::String ZelvarEQAudioProcessor::getProgramName (int) { return "Default"; }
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
    return static_cast<int> (parameterManager.getValueTreeState().state.getProperty (StateKeys::selectedBankIndex, StateDefaults::selectedBand));
}

void ZelvarEQAudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == StateKeys::selectedBankIndex)
        selectedBand = static_cast<int> (tree.getProperty (property));
    else if (property == StateKeys::scaleGlobalState)
        scaleEditsAreGlobal = static_cast<bool> (tree.getProperty (property));
    else if (property == StateKeys::detectionEnabled)
        detectionEnabled = static_cast<bool> (tree.getProperty (property));
    else if (property == StateKeys::fftPosition)
        effect.setAnalyserPosition (static_cast<int> (tree.getProperty (property)));
}

void ZelvarEQAudioProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    selectedBand = static_cast<int> (tree.getProperty (StateKeys::selectedBankIndex, 0));
    scaleEditsAreGlobal = static_cast<bool> (tree.getProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalWhenMissing));
    effect.setAnalyserPosition (static_cast<int> (tree.getProperty (StateKeys::fftPosition, 0)));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvarEQAudioProcessor();
}
