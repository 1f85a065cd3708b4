#pragma once

#include "processor/parameters/FloatParameter.h"
#include "processor/parameters/ParameterIdFifo.h"
#include "processor/parameters/ParameterSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** Owns every host parameter and the parameter state tree, and carries every parameter change
    to the audio thread and to the message thread: at the start of each block, each changed
    parameter's onChange runs once with the parameter's current value, and on the message thread
    each changed parameter's listeners hear it once with its value then.

    JUCE tells the manager of a change from inside its own locks (the parameter's listener lock
    and the value-tree adapter's), which the host's automation on the audio thread takes too.
    There the manager only marks the parameter in two lock-free queues: no listener of ours, no
    allocation and no wait ever runs inside JUCE's locks, so an editor change holds them only for
    as long as JUCE itself and the host's own listener need.
*/
class ParameterManager : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Hears the changes of one parameter, on the message thread only, with the parameter's
        value at the time it hears: at once for a change the message thread makes through the
        manager's setters (once JUCE's calls have returned), and at the message thread's next
        delivery (the processor's hand-off tick, or its next change) for a change made on any other
        thread or inside JUCE's own calls. Changes made before a delivery are heard once.
        Add and remove listeners on the message thread.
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

    /** Audio thread, inside a block: sets the value and tells the host, as setParameterValue does,
        without asking which thread this is (JUCE's answer takes a lock): the listeners hear it at
        the message thread's next delivery. */
    void setParameterValueFromBlock (const juce::String& parameterId, float plainValue);
    void resetParameterToDefault (const juce::String& parameterId);
    void beginChangeGesture (const juce::String& parameterId);
    void endChangeGesture (const juce::String& parameterId);

    void addListener (const juce::String& parameterId, Listener* listener);
    void removeListener (const juce::String& parameterId, Listener* listener);

    /** Audio thread, start of every block. Allocates nothing and runs no listener of ours; it
        takes JUCE's parameter listener locks only to report the parameters queued by
        reportFromNextBlock. */
    void processPendingChanges();

    /** Any thread: the next block reports the parameter's value to the host as a change the
        plug-in made on its own, off the message thread and without a gesture. JUCE's VST3
        wrapper then hands it to the host as an output parameter change, which updates the host's
        copy of the value; on the message thread the same report would be an edit. */
    void reportFromNextBlock (const juce::String& parameterId);

    /** Message thread: tells the listeners of every parameter changed since they last heard, with
        its current value. The manager's setters call it once JUCE's calls have returned, and the
        owner's message-thread tick calls it for the changes made elsewhere. Does nothing on any
        other thread.
    */
    void deliverPendingNotifications();

    /** Runs every parameter's onChange with its current value, at once. Only for a thread that
        cannot run at the same time as the audio thread (the processor's prepareToPlay).
    */
    void applyCurrentValues();

    /** A snapshot of the state tree with every parameter's current value, for saving. Reads the
        live tree without changing it and tells the host nothing. The tree is a plain ValueTree:
        off the message thread, the caller keeps the message thread from writing it meanwhile.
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

    /** The index by which the audio thread's calls below name a parameter (its host order). */
    int getIndexOf (const juce::String& parameterId) const { return indexOf (parameterId); }

    /** Audio thread, inside a block (or a thread preparing while no block runs): sets the value as
        a change the plug-in makes on its own, neither the host nor the value-tree adapter told
        (no edit); the next block's callbacks and the listeners hear it as any change. True when
        the value changed. Allocates nothing and takes no lock. */
    bool setParameterValueFromBlockSilently (int index, float plainValue) noexcept { return setWithoutNotifying (index, plainValue, true); }
    float getParameterValueAt (int index) const noexcept { return getValueAt (index); }
    void reportFromNextBlock (int index) noexcept { hostReportQueue.push (index); }

    /** Audio thread, inside a block: reports the parameter's value to the host at once, as
        reportFromNextBlock's report does a block later. Takes JUCE's parameter listener locks. */
    void reportFromThisBlock (int index);

    /** Parameter identifiers in registration (host) order. */
    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }

    /** True on the message thread. A host with no MessageManager has no message thread, and
        JUCE's VST 2.4 wrapper on Linux runs one of its own that hands over to the host's editor
        thread while the host drives the editor: JUCE's own record of the thread says which.
    */
    static bool isMessageThread() noexcept;

    /** True on every thread but the message thread: the audio thread, any worker a host runs a
        block on, a host thread that restores state. */
    bool isAudioThread() const noexcept { return ! isMessageThread(); }

    void parameterChanged (const juce::String& parameterId, float newValue) override;

private:
    /** Touched on the message thread only, so it needs no lock: no other thread reads it. */
    using ParameterListenerEntry = juce::ListenerList<Listener>;

    struct Registered
    {
        ParameterSpec* spec = nullptr;
        ParameterListenerEntry* listeners = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        FloatParameter* floatParameter = nullptr;
        /** The value-tree adapter's copy of the plain value. */
        std::atomic<float>* adapterValue = nullptr;
    };

    /** Sets the parameter at the index to the plain value, the host and the value-tree adapter
        not told (with updateAdapterCache, the adapter's cached value follows). The audio thread
        and the listeners hear a change. True when the value changed. */
    bool setWithoutNotifying (int index, float plainValue, bool updateAdapterCache);

    /** Sets every parameter that has a child in the tree to the child's value, before the state
        object takes the tree. With notifyHost the host hears each value that changed. */
    void applyTreeValues (const juce::ValueTree& tree, bool notifyHost);
    void applyValue (int index, float plainValue, bool notifyHost);

    /** Applies the "hidden_param" children of a freshly restored tree. This runs after the state
        object has applied the tree's own values, which would otherwise overwrite these.
    */
    void applyHiddenParameters (const juce::ValueTree& restoredTree, bool notifyHost);
    int indexOf (const juce::String& parameterId) const;

    /** The plain value of the parameter registered at the index. */
    float getValueAt (int index) const;

    /** Any thread, inside JUCE's locks: queues the parameter for the next block and for the
        message thread's next delivery. Lock-free and allocation-free. */
    void noteChange (int index) noexcept;
    std::unique_ptr<juce::RangedAudioParameter> createParameter (ParameterSpec& spec) const;
    static juce::ValueTree readTree (const void* data, int sizeInBytes);

    std::atomic<bool> freezeLastValues { false };
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::vector<int> changedIds;
    std::vector<bool> isInChangedIds;
    /** Changes for the audio thread's next block, and for the message thread's listeners. */
    ParameterIdFifo chainQueue;
    ParameterIdFifo notifyQueue;
    /** Parameters whose value the next block reports to the host. */
    ParameterIdFifo hostReportQueue;
    std::map<juce::String, ParameterSpec> specs;
    std::map<juce::String, ParameterListenerEntry> listeners;
    std::map<juce::String, int> indices;
    std::vector<Registered> registered;
    juce::StringArray parameterIds;
    juce::String treeType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
};
