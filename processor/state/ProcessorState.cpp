// The processor's state: the defaults of a fresh instance, saving, and restoring a host's blob
// or a preset.

#include "processor/PluginProcessor.h"
#include "processor/state/StateBlob.h"
#include "processor/state/StateDefaults.h"
#include "processor/state/StateKeys.h"

void ZelvarEQAudioProcessor::setDefaultStateProperties()
{
    auto& state = parameterManager.getValueTreeState().state;
    state.setProperty (StateKeys::selectedBankIndex, StateDefaults::selectedBand, nullptr);
    state.setProperty (StateKeys::useSharpNotes, true, nullptr);
    state.setProperty (StateKeys::fftPosition, StateDefaults::analyserPosition, nullptr);
    state.setProperty (StateKeys::scaleGlobalState, StateDefaults::scaleGlobalFresh, nullptr);
    state.setProperty (StateKeys::scaleLockOn, true, nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        state.setProperty (StateKeys::rootNoteSelection (band), StateDefaults::scaleRoot, nullptr);
        state.setProperty (StateKeys::keySelection (band), StateDefaults::scaleType, nullptr);
    }
}

void ZelvarEQAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // The message thread writes the live tree (the editor, the parameters' values in it, the state
    // object's timer), so a host thread copies it with the message thread held between two of its
    // callbacks: the copy never meets a write, and holds whole user actions. The hold comes before
    // scaleStateLock, which the message thread's callbacks take.
    MessageThreadHold messageThreadHeld;
    messageThreadHeld.hold();
    const juce::ScopedLock lock (scaleStateLock);

    // Saving works on a snapshot: the live tree is not written from the host's thread and the
    // host hears of no parameter edit.
    auto snapshot = parameterManager.createStateSnapshot();
    snapshot.setProperty (StateKeys::version, StateKeys::currentVersion, nullptr);

    // The active slot is saved as the toggles are now, also before the first slot switch ran.
    // Switches the audio thread made that the message thread has not followed yet are saved as
    // its follow will leave the tree: the toggles are those of the slot playing.
    auto currentSlot = getCurrentScaleSlot();

    if (const auto& played = scaleSlotSwitcher.takePlayed();
        played.switchCount != 0 && played.switchCount != followedSlotSwitches && played.generation == messageThreadHandOff.currentGeneration())
    {
        followAudioSwitches (snapshot, played, activeScaleSlot);
        currentSlot = played.playingSlot;
    }

    writeScaleSlot (snapshot, currentSlot);

    destination.reset();
    juce::MemoryOutputStream stream (destination, false);
    snapshot.writeToStream (stream);
}

void ZelvarEQAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A restore on a host thread replaces the live tree and the parameters the message thread
    // writes: it runs with the message thread held, so a user's edit comes wholly before or after
    // it, and the tree's listeners (the editor's among them) hear the swap while nothing else runs.
    MessageThreadHold messageThreadHeld;
    messageThreadHeld.hold();
    restoreFromBlob (data, sizeInBytes, presetManager != nullptr && presetManager->isLoadingPreset());
}

bool ZelvarEQAudioProcessor::restoreFromBlob (const void* data, int sizeInBytes, bool isPresetLoad)
{
    // A blob that is not a complete state tree never becomes the state.
    auto newState = data != nullptr && sizeInBytes > 0
                        ? ZelvarEQ::StateBlob::parse (data, static_cast<size_t> (sizeInBytes))
                        : std::nullopt;

    if (! newState.has_value())
        return false;

    const juce::ScopedLock lock (scaleStateLock);

    auto& valueTreeState = parameterManager.getValueTreeState();
    const auto previousSlot = activeScaleSlot;
    activeScaleSlot = -1;

    // What the processor keeps of its own goes into the new tree before it becomes the state: the
    // live tree then changes only inside the state object's own swap, which its timer's writes
    // wait for, and no other thread meets it half restored.
    newState->setProperty (StateKeys::panelsShowing, valueTreeState.state.getProperty (StateKeys::panelsShowing, true), nullptr);

    if (static_cast<int> (newState->getProperty (StateKeys::selectedBankIndex, 0)) == -1)
        newState->setProperty (StateKeys::selectedBankIndex, 0, nullptr);

    // The "detection_enabled_id" of a blob never starts or stops a run by itself: the tree
    // follows the processor's own flag.
    if (detectionEnabled.load())
        newState->setProperty (StateKeys::detectionEnabled, true, nullptr);
    else
        newState->removeProperty (StateKeys::detectionEnabled, nullptr);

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

    // A slot switch or detected scale handed over before this point (also while this restore ran)
    // would load a slot of the old state or show its scale over this one: all are dropped, and the
    // restore decides the slot anew.
    const auto hadPendingSlotSwitch = messageThreadHandOff.endGeneration();
    const auto restoredSlot = static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id));

    // The audio thread forgets the slots it left and takes the restored ones, in the new
    // generation, with no switch of its own followed yet.
    followedSlotSwitches = 0;
    publishScaleSlots();

    if (previousSlot == restoredSlot || hadPendingSlotSwitch)
        messageThreadHandOff.postSlotSwitch (restoredSlot, 0, messageThreadHandOff.currentGeneration());

    return true;
}
