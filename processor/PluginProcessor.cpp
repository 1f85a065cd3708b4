#include "processor/PluginProcessor.h"

#include "dsp/band/LogRange.h"
#include "editor/PluginEditor.h"
#include "processor/parameters/ParameterTexts.h"
#include "processor/state/StateBlob.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

#include <ZelvarAssets.h>

namespace
{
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
    parameterManager.createValueTreeState (hostOrder, *this, StateKeys::treeType.toString(), nullptr);
    hostBypassParameter = parameterManager.getParameter (hostBypassSpec.id);
    filterSoloParameter = parameterManager.getParameter ("filter_solo");
    sidechainParameter = parameterManager.getParameter ("sidechain");

    presetManager = std::make_unique<ZelvarEQ::PresetManager> (*this, &parameterManager.getValueTreeState(), getPresetsFolder(),
                                                                ".zeq", &fileWatcherThread, [] (const juce::File&) { return true; });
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
    parameterManager.getValueTreeState().state.removeListener (this);
    favoritesManager.reset();
    presetManager.reset();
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
    scaleSwitchSpec.onChange = [this] (float v) { postScaleSlotSwitch (static_cast<int> (v)); };
}

void ZelvarEQAudioProcessor::updateEnabled()
{
    effect.setEnabled (! internalBypass && ! hostBypass);
}

void ZelvarEQAudioProcessor::setDefaultStateProperties()
{
    auto& state = parameterManager.getValueTreeState().state;
    state.setProperty (StateKeys::selectedBankIndex, StateDefaults::selectedBand, nullptr);
    state.setProperty (StateKeys::useSharpNotes, true, nullptr);
    state.setProperty (StateKeys::fftPosition, StateDefaults::analyserPosition, nullptr);
    state.setProperty (StateKeys::scaleGlobalState, true, nullptr);
    state.setProperty (StateKeys::scaleLockOn, true, nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        state.setProperty (StateKeys::rootNoteSelection (band), StateDefaults::scaleRoot, nullptr);
        state.setProperty (StateKeys::keySelection (band), StateDefaults::scaleType, nullptr);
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
    // Hosts ask for it on every block, so it is looked up once, at construction.
    return hostBypassParameter;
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
    const auto outs = getTotalNumOutputChannels();
    auto mainIn = getBusBuffer (buffer, true, 0);

    inputCopy.makeCopyOf (mainIn, true);

    parameterManager.processPendingChanges();

    const auto solo = ParameterManager::plainValueOf (*filterSoloParameter) > 0.5f;
    const auto selected = selectedBand.load();

    for (int band = 0; band < numBands; ++band)
        effect.setBandSolo (solo && band == selected, band);

    runKeyDetection (mainIn);

    for (int channel = ins; channel < outs; ++channel)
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

void ZelvarEQAudioProcessor::runKeyDetection (const juce::AudioBuffer<float>& mainInput)
{
    const juce::dsp::AudioBlock<const float> block (mainInput);

    if (detectionEnabled.load())
    {
        if (! detectionRunning)
        {
            keyDetector.reset();
            detectionRunning = true;
            detectionFinishing = false;
        }

        keyDetector.process (block);
        return;
    }

    if (! detectionRunning)
        return;

    // The first block after detection was switched off still counts. The transform still in
    // progress then finishes over the next blocks, a bounded slice each, so no single block
    // carries a whole 16384-point transform.
    if (! detectionFinishing)
    {
        keyDetector.process (block);
        detectionFinishing = true;
    }
    else
    {
        keyDetector.process (juce::dsp::AudioBlock<const float>());
    }

    if (keyDetector.hasPendingWork())
        return;

    const auto selection = applyDetectedKey (keyDetector.detectKey());
    detectionRunning = false;
    detectionFinishing = false;
    messageThreadHandOff.postDetectedScale (selection);
}

ScaleModel::ScaleSelection ZelvarEQAudioProcessor::applyDetectedKey (int key)
{
    if (! ScaleModel::isDetectedKey (key))
        return {};

    const auto selection = ScaleModel::getScaleForDetectedKey (key);
    const auto toggles = ScaleModel::getNoteToggles (selection.root, selection.scaleType);
    const auto global = scaleEditsAreGlobal.load();
    const auto selected = selectedBand.load();

    for (int band = 0; band < numBands; ++band)
    {
        if (! global && band != selected)
            continue;

        auto& notes = bandParameters[static_cast<std::size_t> (band)]->noteParameters;

        for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            parameterManager.setParameterValue (notes.getReference (pitchClass).id,
                                                toggles[static_cast<std::size_t> (pitchClass)] ? 1.0f : 0.0f, true);
    }

    return selection;
}

void ZelvarEQAudioProcessor::storeDetectedScale (ScaleModel::ScaleSelection selection)
{
    if (! selection.hasKey())
        return;

    auto& state = parameterManager.getValueTreeState().state;
    const auto selected = selectedBand.load();

    auto show = [&] (int band)
    {
        state.setProperty (StateKeys::keySelection (band), selection.scaleType, nullptr);
        state.setProperty (StateKeys::rootNoteSelection (band), selection.root, nullptr);
    };

    show (selected);

    if (static_cast<bool> (state.getProperty (StateKeys::scaleGlobalState, false)))
        for (int band = 0; band < numBands; ++band)
            show (band);
}

//==============================================================================
void ZelvarEQAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (scaleStateLock);

    // Saving works on a snapshot: the live tree is not touched from the host's thread and the
    // host hears of no parameter edit.
    auto snapshot = parameterManager.createStateSnapshot();
    snapshot.setProperty (StateKeys::version, StateKeys::currentVersion, nullptr);

    // The active slot is saved as the toggles are now, also before the first slot switch ran.
    writeScaleSlot (snapshot, getCurrentScaleSlot());

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    snapshot.writeToStream (stream);
}

void ZelvarEQAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreFromBlob (data, sizeInBytes, presetManager != nullptr && presetManager->isLoadingPreset());
}

bool ZelvarEQAudioProcessor::restoreFromBlob (const void* data, int sizeInBytes, bool isPresetLoad)
{
    // A blob that is not a complete state tree never becomes the state.
    const auto newState = data != nullptr && sizeInBytes > 0
                        ? ZelvarEQ::StateBlob::parse (data, static_cast<size_t> (sizeInBytes))
                        : std::nullopt;

    if (! newState.has_value())
        return false;

    const juce::ScopedLock lock (scaleStateLock);

    // A slot switch still waiting from before this restore would load a slot of the old state; the
    // restore decides the slot anew below.
    const auto hadPendingSlotSwitch = messageThreadHandOff.withdrawSlotSwitch();

    auto& valueTreeState = parameterManager.getValueTreeState();
    const auto previousSlot = activeScaleSlot;
    activeScaleSlot = -1;
    const auto keptPanels = valueTreeState.state.getProperty (StateKeys::panelsShowing, true);

    if (isPresetLoad)
    {
        const auto& current = valueTreeState.state;
        const auto keptSharpNotes = current.getProperty (StateKeys::useSharpNotes);
        const auto keptAnalyserPosition = current.getProperty (StateKeys::fftPosition);
        const auto keptScaleLock = current.getProperty (StateKeys::scaleLockOn);

        std::array<std::array<bool, BandParameterSet::numNoteToggles>, numBands> keptToggles {};
        std::array<int, numBands> keptRoots {}, keptTypes {};

        for (int band = 0; band < numBands; ++band)
        {
            auto& notes = bandParameters[static_cast<std::size_t> (band)]->noteParameters;

            for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
                keptToggles[(size_t) band][(size_t) pitchClass] = parameterManager.getParameterValue (notes.getReference (pitchClass).id) != 0.0f;

            keptRoots[(size_t) band] = static_cast<int> (current.getProperty (StateKeys::rootNoteSelection (band)));
            keptTypes[(size_t) band] = static_cast<int> (current.getProperty (StateKeys::keySelection (band)));
        }

        if (! parameterManager.restorePresetState (*newState))
            return false;

        auto& restored = valueTreeState.state;
        restored.setProperty (StateKeys::useSharpNotes, keptSharpNotes, nullptr);
        restored.setProperty (StateKeys::fftPosition, keptAnalyserPosition, nullptr);
        restored.setProperty (StateKeys::scaleLockOn, keptScaleLock, nullptr);

        if (static_cast<bool> (keptScaleLock))
        {
            for (int band = 0; band < numBands; ++band)
            {
                auto& notes = bandParameters[static_cast<std::size_t> (band)]->noteParameters;

                for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
                    parameterManager.setParameterValue (notes.getReference (pitchClass).id,
                                                        keptToggles[(size_t) band][(size_t) pitchClass] ? 1.0f : 0.0f, true);

                restored.setProperty (StateKeys::rootNoteSelection (band), keptRoots[(size_t) band], nullptr);
                restored.setProperty (StateKeys::keySelection (band), keptTypes[(size_t) band], nullptr);
            }

            // The slot switch that follows loads the active slot of the preset: it must find the
            // kept scale there, or "Keep Current Scale" would not keep it.
            writeScaleSlot (restored, static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id)));
        }
    }
    else if (! parameterManager.restoreState (*newState))
    {
        return false;
    }

    auto& restored = valueTreeState.state;
    restored.setProperty (StateKeys::panelsShowing, keptPanels, nullptr);

    if (static_cast<int> (restored.getProperty (StateKeys::selectedBankIndex, 0)) == -1)
        restored.setProperty (StateKeys::selectedBankIndex, 0, nullptr);

    // The "detection_enabled_id" of a blob never starts or stops a run by itself: the tree
    // follows the processor's own flag.
    if (detectionEnabled.load())
        restored.setProperty (StateKeys::detectionEnabled, true, nullptr);
    else
        restored.removeProperty (StateKeys::detectionEnabled, nullptr);

    const auto restoredSlot = static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id));

    if (previousSlot == restoredSlot || hadPendingSlotSwitch)
        postScaleSlotSwitch (restoredSlot);

    return true;
}

//==============================================================================
juce::MemoryBlock ZelvarEQAudioProcessor::getDefaultPresetBlob()
{
    int size = 0;

    if (const auto* data = ZelvarAssets::getNamedResource ("DefaultPreset_zeq", size); data != nullptr && size > 0)
        return { data, static_cast<size_t> (size) };

    return {};
}

juce::File ZelvarEQAudioProcessor::getDefaultPresetFile()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Default Preset.zeq");
}

void ZelvarEQAudioProcessor::resetToDefaultPreset()
{
    const auto blob = getDefaultPresetBlob();
    const auto file = getDefaultPresetFile();

    // The file only names the current preset; it is written whole or not at all and never read
    // back, since other instances and users share the temporary folder.
    ZelvarEQ::StateBlob::writeFile (file, blob.getData(), blob.getSize());

    // Through the preset manager's own load, so that its listeners hear of one current preset:
    // the default preset's file, never the record stored inside the blob.
    if (presetManager != nullptr)
        presetManager->loadPresetData (blob.getData(), blob.getSize(), presetManager->createPresetInfo (file));
    else
        restoreFromBlob (blob.getData(), static_cast<int> (blob.getSize()), true);

    parameterManager.getValueTreeState().state.setProperty (StateKeys::panelsShowing, true, nullptr);
}

//==============================================================================
void ZelvarEQAudioProcessor::postScaleSlotSwitch (int slot)
{
    messageThreadHandOff.postSlotSwitch (slot);
}

ZelvarEQAudioProcessor::MessageThreadHandOff::MessageThreadHandOff (ZelvarEQAudioProcessor& owner)
    : processor (owner)
{
    startTimer (pollIntervalMs);
}

ZelvarEQAudioProcessor::MessageThreadHandOff::~MessageThreadHandOff()
{
    stopTimer();
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postSlotSwitch (int slot) noexcept
{
    pendingSlot = slot;
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::postDetectedScale (ScaleModel::ScaleSelection selection) noexcept
{
    if (selection.hasKey())
        pendingScale = selection.scaleType * ScaleModel::numPitchClasses + selection.root;
}

void ZelvarEQAudioProcessor::MessageThreadHandOff::deliverPending()
{
    if (const auto slot = pendingSlot.exchange (nothingPending); slot != nothingPending)
        processor.switchScaleSlot (slot);

    if (const auto scale = pendingScale.exchange (nothingPending); scale != nothingPending)
        processor.storeDetectedScale ({ scale / ScaleModel::numPitchClasses, scale % ScaleModel::numPitchClasses });
}

int ZelvarEQAudioProcessor::getCurrentScaleSlot() const
{
    return activeScaleSlot != -1 ? activeScaleSlot
                                 : static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id));
}

void ZelvarEQAudioProcessor::switchScaleSlot (int slot)
{
    const juce::ScopedLock lock (scaleStateLock);

    if (activeScaleSlot != -1)
        saveScaleSlot (activeScaleSlot);

    activeScaleSlot = juce::jlimit (0, StateKeys::numScaleSlots - 1, slot);
    loadScaleSlot (activeScaleSlot);
}

void ZelvarEQAudioProcessor::writeScaleSlot (juce::ValueTree& root, int slot) const
{
    if (! juce::isPositiveAndBelow (slot, StateKeys::numScaleSlots))
        return;

    const auto slotType = StateKeys::scaleSlot (slot);
    auto slotTree = root.getChildWithName (slotType);

    if (! slotTree.isValid())
    {
        slotTree = juce::ValueTree (slotType);
        root.appendChild (slotTree, nullptr);
    }

    for (const auto& band : bandParameters)
        for (const auto& note : band->noteParameters)
            slotTree.setProperty (note.id, parameterManager.getParameterValue (note.id) != 0.0f, nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        for (const auto& property : { StateKeys::rootNoteSelection (band), StateKeys::keySelection (band) })
            slotTree.setProperty (property, root.getProperty (property), nullptr);
    }
}

void ZelvarEQAudioProcessor::saveScaleSlot (int slot)
{
    const juce::ScopedLock lock (scaleStateLock);
    writeScaleSlot (parameterManager.getValueTreeState().state, slot);
}

void ZelvarEQAudioProcessor::loadScaleSlot (int slot)
{
    const juce::ScopedLock lock (scaleStateLock);

    if (! juce::isPositiveAndBelow (slot, StateKeys::numScaleSlots))
        return;

    auto& root = parameterManager.getValueTreeState().state;
    const auto slotTree = root.getChildWithName (StateKeys::scaleSlot (slot));

    if (! slotTree.isValid())
        return;

    for (int band = 0; band < numBands; ++band)
    {
        for (const auto& property : { StateKeys::rootNoteSelection (band), StateKeys::keySelection (band) })
            if (slotTree.hasProperty (property))
                root.setProperty (property, slotTree.getProperty (property), nullptr);
    }

    for (const auto& band : bandParameters)
        for (const auto& note : band->noteParameters)
            if (slotTree.hasProperty (note.id))
                parameterManager.setParameterValue (note.id, static_cast<bool> (slotTree.getProperty (note.id)) ? 1.0f : 0.0f, false);
}

void ZelvarEQAudioProcessor::copyScaleSlot (int fromSlot, int toSlot)
{
    const juce::ScopedLock lock (scaleStateLock);

    if (! juce::isPositiveAndBelow (fromSlot, StateKeys::numScaleSlots) || ! juce::isPositiveAndBelow (toSlot, StateKeys::numScaleSlots))
        return;

    auto& root = parameterManager.getValueTreeState().state;
    const auto toType = StateKeys::scaleSlot (toSlot);
    auto destination = root.getChildWithName (toType);

    if (! destination.isValid())
    {
        destination = juce::ValueTree (toType);
        root.appendChild (destination, nullptr);
    }

    // The active slot's tree holds the scale as of the last switch; the scale as it is now is
    // in the toggles and the root properties.
    if (fromSlot == getCurrentScaleSlot())
    {
        writeScaleSlot (root, toSlot);
    }
    else
    {
        const auto source = root.getChildWithName (StateKeys::scaleSlot (fromSlot));

        if (source.isValid())
            destination.copyPropertiesAndChildrenFrom (source, nullptr);
    }

    if (toSlot == static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id)))
        loadScaleSlot (toSlot);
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
    scaleEditsAreGlobal = static_cast<bool> (tree.getProperty (StateKeys::scaleGlobalState, false));
    effect.setAnalyserPosition (static_cast<int> (tree.getProperty (StateKeys::fftPosition, 0)));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvarEQAudioProcessor();
}
