#pragma once

#include "processor/parameters/ParameterIdFifo.h"
#include "processor/parameters/ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** Owns every host parameter and the parameter state tree, and carries every parameter change
    to the audio thread: at the start of each block, each changed parameter's onChange runs once
    with the parameter's current value.
*/
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Hears every change of one parameter, on the thread that made it, and once more on the
        audio thread at the next block for changes made elsewhere. A change the audio thread makes
        while another thread holds the parameter's listeners (adding one, or telling them of its
        own change) reaches them at a later block instead, with the value current then.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (const juce::String& parameterId, float newValue) = 0;
    };

    ParameterManager();
    ~ParameterManager() override;

    void createValueTreeState (juce::Array<ParameterSpec>& parameterSpecs,
                               juce::AudioProcessor& processor,
                               const juce::String& treeType,
                               juce::UndoManager* undoManager);

    juce::AudioProcessorValueTreeState& getValueTreeState();
    const juce::AudioProcessorValueTreeState& getValueTreeState() const;
    juce::RangedAudioParameter* getParameter (const juce::String& parameterId) const;
    const ParameterSpec& getParameterSpec (const juce::String& parameterId) const;

    float getParameterValue (const juce::String& parameterId) const;

    /** A parameter's current value in its own units. Allocates nothing; any thread. */
    static float plainValueOf (const juce::RangedAudioParameter& parameter);
    float getParameterValueNormalised (const juce::String& parameterId) const;
    void setParameterValue (const juce::String& parameterId, float plainValue, bool notifyHost);
    void setParameterValueNormalised (const juce::String& parameterId, float normalisedValue, bool notifyHost);
    void resetParameterToDefault (const juce::String& parameterId);
    void beginChangeGesture (const juce::String& parameterId);
    void endChangeGesture (const juce::String& parameterId);

    void addListener (const juce::String& parameterId, Listener* listener);
    void removeListener (const juce::String& parameterId, Listener* listener);

    /** Audio thread, start of every block. Allocates nothing and waits for nothing: a listener
        lock held elsewhere leaves its notification for a later block.
    */
    void processPendingChanges();

    /** Runs every parameter's onChange with its current value, at once. Only for a thread that
        cannot run at the same time as the audio thread (the processor's prepareToPlay).
    */
    void applyCurrentValues();

    /** A snapshot of the state tree with every parameter's current value, for saving. Reads the
        live tree without changing it and tells the host nothing.
    */
    juce::ValueTree createStateSnapshot() const;

    void writeState (juce::MemoryBlock& destination) const;

    /** Replaces the state with the tree. Returns false, leaving the state untouched, when the tree
        is not a state tree of this manager's type.
    */
    bool restoreState (const juce::ValueTree& newState);
    bool restoreState (const void* data, int sizeInBytes);

    /** As restoreState, but parameters that do not restore with presets keep their values. */
    bool restorePresetState (const juce::ValueTree& newState);
    bool restorePresetState (const void* data, int sizeInBytes);

    /** Parameter identifiers in registration (host) order. */
    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }

    /** True when the calling thread is the one that last ran processPendingChanges. */
    bool isAudioThread() const noexcept;

    void parameterChanged (const juce::String& parameterId, float newValue) override;

private:
    struct ParameterListenerEntry
    {
        juce::CriticalSection lock;
        juce::ListenerList<Listener> list;

        /** Set by the audio thread when it found the lock taken; cleared by its next delivery. */
        std::atomic<bool> undelivered { false };
    };

    struct Registered
    {
        ParameterSpec* spec = nullptr;
        ParameterListenerEntry* listeners = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
    };

    /** Applies the "hidden_param" children of a freshly restored tree. This runs after the state
        object has applied the tree's own values, which would otherwise overwrite these.
    */
    void applyHiddenParameters (const juce::ValueTree& restoredTree);
    int indexOf (const juce::String& parameterId) const;

    /** The plain value of the parameter registered at the index. */
    float getValueAt (int index) const;

    /** Tells the parameter's listeners and queues its callback for the next block. */
    void noteChange (int index, float newValue);

    /** Calls the parameter's listeners. Other threads wait for the lock; the audio thread only
        tries it, and marks the notification undelivered when it is taken. */
    void tellListeners (int index, float newValue);

    /** Audio thread: the notifications left undelivered by earlier blocks, with current values. */
    void retryUndeliveredNotifications();
    std::unique_ptr<juce::RangedAudioParameter> createParameter (ParameterSpec& spec) const;
    static juce::ValueTree readTree (const void* data, int sizeInBytes);

    std::atomic<bool> freezeLastValues { false };
    std::atomic<bool> anyUndelivered { false };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::vector<int> changedIds;
    std::vector<bool> isInChangedIds;
    ParameterIdFifo messageQueue;
    ParameterIdFifo audioQueue;
    std::map<juce::String, ParameterSpec> specs;
    std::map<juce::String, ParameterListenerEntry> listeners;
    std::map<juce::String, int> indices;
    std::vector<Registered> registered;
    juce::StringArray parameterIds;
    juce::String treeType;
    std::atomic<juce::Thread::ThreadID> audioThreadId { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
