#pragma once

#include "dsp/chain/Effect.h"
#include "dsp/key/KeyDetector.h"
#include "processor/parameters/BandParameterSet.h"
#include "processor/parameters/ParameterManager.h"
#include "processor/presets/FavoritesManager.h"
#include "processor/presets/Preferences.h"
#include "processor/presets/PresetManager.h"
#include "processor/music/ScaleModel.h"
#include "processor/MessageThreadHold.h"
#include "processor/state/ScaleSlotSwitcher.h"
#include "processor/state/StateDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/** The plug-in: buses, the 192 parameters, state, the signal chain, and everything the editor
    reaches through its accessors.
*/
class ZelvarEQAudioProcessor : public juce::AudioProcessor,
                               public juce::ValueTree::Listener
{
public:
    static constexpr int numBands = Effect::numBands;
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
    ZelvarEQ::Preferences& getPreferences() noexcept { return preferences; }
    ZelvarEQ::PresetManager* getPresetManager() noexcept { return presetManager.get(); }
    ZelvarEQ::FavoritesManager* getFavoritesManager() noexcept { return favoritesManager.get(); }
    int getSelectedBankIndex() const;

    /** Loads the embedded default preset, as a preset load. Message thread. */
    void resetToDefaultPreset();

    /** The embedded default preset's blob. */
    static juce::MemoryBlock getDefaultPresetBlob();

    /** The file the default preset is recorded as: "Default Preset.zeq" in the temporary folder. */
    static juce::File getDefaultPresetFile();

    /** Scale slots: the twelve toggles of every band with each band's root and scale type. */
    void saveScaleSlot (int slot);
    void loadScaleSlot (int slot);
    void copyScaleSlot (int fromSlot, int toSlot);
    int getActiveScaleSlot() const noexcept { return activeScaleSlot; }

    /** True while a scale-slot switch or a detected scale handed over by the audio thread (or a
        state restore) waits for the message thread's next tick. */
    bool hasPendingMessageThreadWork() const noexcept { return messageThreadHandOff.isPending(); }

    /** A test seam, null in the product; message thread only. The hook runs when the message
        thread's tick has found a slot switch or a detected scale waiting, just before it takes the
        lock that restores hold: a test starts a restore there to meet the delivery at that point.
    */
    void setHandOffDeliveryHook (std::function<void()> hook) { messageThreadHandOff.beforeDeliveryTakesTheLock = std::move (hook); }

    /** How often the message thread's tick runs: parameter changes made on other threads reach
        the widgets, and the scale-slot switches and detected scales handed over run. */
    static constexpr int messageThreadTickMs = 20;

    /** Message thread: the tick, which a timer of the processor's own runs unless an open editor
        runs it at its own ticks instead (at its window's frames). */
    void runMessageThreadTick() { messageThreadHandOff.tick(); }
    void setMessageThreadTickRunByEditor (bool runByEditor) { messageThreadHandOff.setOwnTimerRunning (! runByEditor); }
    bool isMessageThreadTickOnItsOwnTimer() const noexcept { return messageThreadHandOff.isOwnTimerRunning(); }

    /** Audio thread: sets the note toggles of the key's scale on the selected band, or on all
        bands when scale edits are global, and returns the scale found (root -1: none).
    */
    ScaleModel::ScaleSelection applyDetectedKey (int key);

    /** Message thread: shows the detected scale's root and type on the selected band (all bands
        when scale edits are global).
    */
    void storeDetectedScale (ScaleModel::ScaleSelection selection);

    //==============================================================================
    ParameterSpec internalBypassSpec, hostBypassSpec, inputGainSpec, outputGainSpec, inputLimiterSpec,
                  outputLimiterSpec, monoFrequencySpec, stereoEnhanceSpec;
    ParameterSpec filterSoloSpec, smartQSpec, sidechainSpec, scaleSwitchSpec;
    std::array<std::unique_ptr<BandParameterSet>, numBands> bandParameters;

protected:
    bool applyBusLayouts (const BusesLayout& layouts) override;

private:
    /** The twelve global descriptions (GlobalParameters.cpp). */
    void describeGlobals();

    /** Connects every description's change callback to the signal chain (EffectBinding.cpp). */
    void bindParametersToEffect();
    void updateEnabled();
    void setDefaultStateProperties();

    bool restoreFromBlob (const void* data, int sizeInBytes, bool isPresetLoad);

    /** Audio thread (or a thread preparing while no block runs): "scale_switch" names the slot.
        Its toggles go into the parameters and the chain at this block, without an edit, and the
        switch goes on to the message thread, whose state tree follows. */
    void playScaleSlot (int slot);
    ScaleSlotSwitcher::Toggles getToggleValues() const noexcept;

    /** Message thread: a slot switch handed over, with the count of the audio thread's switch
        it follows, or 0 for a switch that loads the slot itself (the one a restore posts). */
    void switchScaleSlot (int slot, std::uint32_t followedSwitch);

    /** Under scaleStateLock: the tree takes what the audio thread's switches since the message
        thread last followed did: the toggles of the slots left, fromSlot's root and scale types
        saved in its slot, and the slot playing's shown. */
    void followAudioSwitches (juce::ValueTree& root, const ScaleSlotSwitcher::Played& played, int fromSlot) const;
    void writeScaleSlot (juce::ValueTree& root, int slot) const;

    /** Under scaleStateLock, whenever the slots, the active slot or the generation change: the
        audio thread's copy of the slots' toggles follows. */
    void publishScaleSlots();

    /** The slot the toggles belong to: the active one, or before the first switch ran, the one
        the "scale_switch" parameter names. */
    int getCurrentScaleSlot() const;
    void runKeyDetection (const juce::AudioBuffer<float>& mainInput);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // First, so that it goes last: while the processor is taken down on a thread that is not the
    // message thread, the message thread is held, and none of its timers (the state tree's own,
    // the hand-off tick) nor posted calls meets the state tree or a member that is gone.
    MessageThreadHold teardownHold;

    ParameterManager parameterManager;
    juce::RangedAudioParameter* hostBypassParameter = nullptr;
    juce::RangedAudioParameter* filterSoloParameter = nullptr;
    juce::RangedAudioParameter* sidechainParameter = nullptr;
    bool internalBypass = false;
    bool hostBypass = false;
    Effect effect;
    juce::AudioBuffer<float> sidechainCopy;
    juce::AudioBuffer<float> inputCopy;
    int activeScaleSlot = -1;

    /** The note toggles' indices in the parameter manager, in band order, pitch class 0 first:
        the audio thread names them so. */
    std::array<int, (size_t) (numBands * BandParameterSet::numNoteToggles)> noteToggleIndices {};
    ScaleSlotSwitcher scaleSlotSwitcher;
    /** True while a block takes its parameter changes: only then may a slot switch report its
        toggles to the host at once (prepare's report from another thread would be an edit). */
    bool takingBlockChanges = false;
    std::uint32_t followedSlotSwitches = 0; // under scaleStateLock
    std::uint32_t toggleLoadsShownToHost = 0; // under scaleStateLock

    // Host threads restore and save state while the message thread switches scale slots: both
    // read and write the scale slots, the toggles and activeScaleSlot. The preset manager's writes
    // of its record take it too, and the destructor takes it before anything goes, so a restore on
    // another thread has ended first. Never taken on the audio thread.
    juce::CriticalSection scaleStateLock;
    static constexpr int fileWatcherStopTimeoutMs = 10000;
    juce::TimeSliceThread fileWatcherThread { "File Watcher Thread" };
    ZelvarEQ::Preferences preferences { getAppDataFolder().getChildFile ("settings.pref"), &fileWatcherThread };
    std::unique_ptr<ZelvarEQ::PresetManager> presetManager;
    std::unique_ptr<ZelvarEQ::FavoritesManager> favoritesManager;
    std::atomic<int> selectedBand { StateDefaults::selectedBand };
    std::atomic<bool> detectionEnabled { false };
    std::atomic<bool> scaleEditsAreGlobal { StateDefaults::scaleGlobalFresh };
    bool detectionRunning = false;
    bool detectionFinishing = false;
    KeyDetector keyDetector { NoteGrid {}, KeyDetector::defaultFftOrder, KeyDetector::defaultBandwidthFactor };

    /** Carries the scale-slot switch and the detected scale from the audio thread (or a host
        thread) to the message thread. Posting a message allocates inside JUCE, so the audio thread
        only sets an atomic that a message-thread timer picks up; the timer goes with the processor,
        so nothing posted runs after it.

        Every restore and preset load ends a generation. A request carries the generation it was
        posted in, and the timer takes and runs requests under scaleStateLock, dropping those of a
        generation that has ended: nothing a restore has overtaken runs over the state it restored.
    */
    class MessageThreadHandOff : private juce::Timer
    {
    public:
        using Generation = std::uint32_t;

        explicit MessageThreadHandOff (ZelvarEQAudioProcessor& owner);
        ~MessageThreadHandOff() override;

        /** The generation now; any thread. */
        Generation currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

        /** Any thread, the audio thread included: atomics only, no lock, no allocation. A request
            of a generation that has already ended is not posted, and never replaces a newer one.
            A slot switch carries the count of the audio thread's switch it follows. */
        void postSlotSwitch (int slot, std::uint32_t switchCount, Generation postedIn) noexcept;
        void postDetectedScale (ScaleModel::ScaleSelection selection, Generation postedIn) noexcept;

        /** Under scaleStateLock, as a restore or preset load ends: drops everything posted so far
            and starts a new generation. True when a slot switch was waiting. */
        bool endGeneration() noexcept;

        /** Message thread: takes scaleStateLock, then takes and runs what is pending. */
        void deliverPending();

        /** Under scaleStateLock, as the processor is taken down: the timer stops and nothing
            pending runs any more. */
        void shutDown() noexcept;

        /** Message thread: parameter changes made on other threads reach the widgets, then what
            is pending runs. The timer runs it every messageThreadTickMs while it runs. */
        void tick()
        {
            processor.parameterManager.deliverPendingNotifications();
            deliverPending();
        }

        void setOwnTimerRunning (bool shouldRun)
        {
            if (! shouldRun)
                stopTimer();
            else if (! isTimerRunning())
                startTimer (messageThreadTickMs);
        }

        bool isOwnTimerRunning() const noexcept { return isTimerRunning(); }

        bool isPending() const noexcept { return pendingSlot.load() != nothingPending || pendingScale.load() != nothingPending; }

        /** A test seam, null in the product: called on the message thread when a delivery has found
            a request waiting, before it takes scaleStateLock (where a restore on a host thread may
            hold the lock). */
        std::function<void()> beforeDeliveryTakesTheLock;

    private:
        // A request is its generation in the high half and its value + 1 in the low half; 0 is none.
        static constexpr std::uint64_t nothingPending = 0;
        void timerCallback() override   { tick(); }

        void post (std::atomic<std::uint64_t>& pending, int value, Generation postedIn) noexcept;

        /** Under scaleStateLock: takes the request, or nothing when none waits or it is of an
            earlier generation. */
        std::optional<int> take (std::atomic<std::uint64_t>& pending) noexcept;

        ZelvarEQAudioProcessor& processor;
        std::atomic<std::uint64_t> pendingSlot { nothingPending };
        std::atomic<std::uint64_t> pendingScale { nothingPending };
        std::atomic<Generation> generation { 0 };
        bool isShutDown = false; // under scaleStateLock
    };

    MessageThreadHandOff messageThreadHandOff { *this };

    /** Tells the host, on the message thread and outside every lock of ours, that parameter
        values changed without an edit (a scale slot loaded into the note toggles), so that it
        reads them again: once for any number of changes before it runs. */
    struct HostValuesNotice : private juce::AsyncUpdater
    {
        explicit HostValuesNotice (juce::AudioProcessor& owner) : processor (owner) {}
        ~HostValuesNotice() override { cancelPendingUpdate(); }

        using juce::AsyncUpdater::triggerAsyncUpdate;
        using juce::AsyncUpdater::isUpdatePending;

    private:
        void handleAsyncUpdate() override
        {
            processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        }

        juce::AudioProcessor& processor;
    };

    HostValuesNotice hostValuesNotice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarEQAudioProcessor)
};
