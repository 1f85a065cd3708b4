#pragma once

#include "dsp/Effect.h"
#include "processor/BandParameterSet.h"
#include "processor/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** The plug-in: buses, the 192 parameters, state, the signal chain, and everything the editor
    reaches through its accessors.
*/
class ZelvarEQAudioProcessor : public juce::AudioProcessor,
                               public juce::ValueTree::Listener
{
public:
    static constexpr int numBands = 6;
    static constexpr int numParameters = 192;

    ZelvarEQAudioProcessor();
    ~ZelvarEQAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    static juce::File getAppDataFolder();
    static juce::File getPresetsFolder();
    static juce::File getUserPresetsFolder();

    ParameterManager& getParameterManager() noexcept { return parameterManager; }
    Effect& getEffect() noexcept { return effect; }
    int getSelectedBankIndex() const;

    //==============================================================================
    ParameterSpec internalBypassSpec, hostBypassSpec, inputGainSpec, outputGainSpec, inputLimiterSpec,
                  outputLimiterSpec, monoFrequencySpec, stereoEnhanceSpec;
    ParameterSpec filterSoloSpec, smartQSpec, sidechainSpec, scaleSwitchSpec;
    std::array<std::unique_ptr<BandParameterSet>, numBands> bandParameters;

private:
    void describeLeadingGlobals();
    void describeTrailingGlobals();
    void updateEnabled();
    void setDefaultStateProperties();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    ParameterManager parameterManager;
    bool internalBypass = false;
    bool hostBypass = false;
    Effect effect;
    juce::AudioBuffer<float> sidechainCopy;
    juce::AudioBuffer<float> inputCopy;
    int activeScaleSlot = -1;
    juce::TimeSliceThread fileWatcherThread { "File Watcher Thread" };
    std::atomic<int> selectedBand { 3 };
    std::atomic<bool> detectionEnabled { false };
    bool detectionRunning = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ZelvarEQAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarEQAudioProcessor)
};
