// The three scale slots: each band's twelve toggles with its root and type, saved when a slot
// is left and loaded when it is entered. Every function here but the audio thread's two
// (playScaleSlot and getToggleValues: no lock, no allocation) takes scaleStateLock, which also
// serialises them against state saves and restores on host threads.

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

void ZelvarEQAudioProcessor::playScaleSlot (int slot)
{
    // The slot plays from the block where "scale_switch" changed, never from the block after the
    // message thread happened to run: a render with a switch in it is the same every time, and a
    // toggle the host sets after the switch meets the slot's values, not the ones before it.
    if (const auto toggles = scaleSlotSwitcher.switchTo (slot, getToggleValues()))
    {
        // As a VST3 host learns of the toggles a slot load changes, without an edit: the block of
        // the switch reports each (see loadScaleSlot); a VST 2.4 host hears once from the message
        // thread. The report carries the value this switch loaded, never one a block later: a
        // VST3 host hands reported values to its controller, which (transport stopped) writes
        // them back into the parameters on the message thread some time later. A write-back of
        // the slot left that lands after the host has switched again would otherwise be what
        // the next block reports, and the host's copy and the parameters would settle on the
        // slot left's toggles while the other slot plays. Reported from the switch's block, the
        // new slot's values always follow the old ones back and win.
        const auto reportEachToggle = wrapperType == wrapperType_VST3;
        auto anyToggleChanged = false;

        for (int band = 0; band < numBands; ++band)
        {
            for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            {
                if (! toggles->isPresent (band, pitchClass))
                    continue;

                const auto index = noteToggleIndices[(size_t) (band * BandParameterSet::numNoteToggles + pitchClass)];
                const auto on = toggles->isOn (band, pitchClass);

                if (! parameterManager.setParameterValueFromBlockSilently (index, on ? 1.0f : 0.0f))
                    continue;

                anyToggleChanged = true;

                // At this block, not the next one, where the parameter's own change arrives
                // (and then changes nothing).
                effect.setBandNote (pitchClass, on, band);

                if (reportEachToggle)
                {
                    if (takingBlockChanges)
                        parameterManager.reportFromThisBlock (index);
                    else
                        parameterManager.reportFromNextBlock (index);
                }
            }
        }

        scaleSlotSwitcher.finishSwitch (anyToggleChanged);
    }

    messageThreadHandOff.postSlotSwitch (slot, scaleSlotSwitcher.getSwitchCount(), messageThreadHandOff.currentGeneration());
}

ScaleSlotSwitcher::Toggles ZelvarEQAudioProcessor::getToggleValues() const noexcept
{
    ScaleSlotSwitcher::Toggles toggles;

    for (int band = 0; band < numBands; ++band)
        for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            toggles.set (band, pitchClass, parameterManager.getParameterValueAt (noteToggleIndices[(size_t) (band * BandParameterSet::numNoteToggles + pitchClass)]) != 0.0f);

    return toggles;
}

void ZelvarEQAudioProcessor::followAudioSwitches (juce::ValueTree& root, const ScaleSlotSwitcher::Played& played, int fromSlot) const
{
    for (int slot = 0; slot < StateKeys::numScaleSlots; ++slot)
    {
        if (! played.hasLeft[(size_t) slot])
            continue;

        const auto slotType = StateKeys::scaleSlot (slot);
        auto slotTree = root.getChildWithName (slotType);

        if (! slotTree.isValid())
        {
            slotTree = juce::ValueTree (slotType);
            root.appendChild (slotTree, nullptr);
        }

        const auto& left = played.left[(size_t) slot];

        for (int band = 0; band < numBands; ++band)
        {
            const auto& notes = bandParameters[(size_t) band]->noteParameters;

            for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
                slotTree.setProperty (notes.getReference (pitchClass).id, left.isOn (band, pitchClass), nullptr);
        }
    }

    const auto roots = [] (int band) { return std::array { StateKeys::rootNoteSelection (band), StateKeys::keySelection (band) }; };

    if (juce::isPositiveAndBelow (fromSlot, StateKeys::numScaleSlots))
        if (auto fromTree = root.getChildWithName (StateKeys::scaleSlot (fromSlot)); fromTree.isValid())
            for (int band = 0; band < numBands; ++band)
                for (const auto& property : roots (band))
                    fromTree.setProperty (property, root.getProperty (property), nullptr);

    if (juce::isPositiveAndBelow (played.playingSlot, StateKeys::numScaleSlots))
        if (const auto toTree = root.getChildWithName (StateKeys::scaleSlot (played.playingSlot)); toTree.isValid())
            for (int band = 0; band < numBands; ++band)
                for (const auto& property : roots (band))
                    if (toTree.hasProperty (property))
                        root.setProperty (property, toTree.getProperty (property), nullptr);
}

void ZelvarEQAudioProcessor::publishScaleSlots()
{
    const juce::ScopedLock lock (scaleStateLock);

    ScaleSlotSwitcher::Slots slots;
    slots.generation = messageThreadHandOff.currentGeneration();
    slots.followedSwitches = followedSlotSwitches;
    slots.activeSlot = activeScaleSlot;

    const auto& root = parameterManager.getValueTreeState().state;

    for (int slot = 0; slot < StateKeys::numScaleSlots; ++slot)
    {
        const auto slotTree = root.getChildWithName (StateKeys::scaleSlot (slot));

        if (! slotTree.isValid())
            continue;

        // As loadScaleSlot reads them: a missing property leaves the toggle as it is.
        for (int band = 0; band < numBands; ++band)
        {
            const auto& notes = bandParameters[(size_t) band]->noteParameters;

            for (int pitchClass = 0; pitchClass < BandParameterSet::numNoteToggles; ++pitchClass)
            {
                const juce::Identifier id (notes.getReference (pitchClass).id);

                if (slotTree.hasProperty (id))
                    slots.slots[(size_t) slot].set (band, pitchClass, static_cast<bool> (slotTree.getProperty (id)));
            }
        }
    }

    scaleSlotSwitcher.publish (slots);
}

int ZelvarEQAudioProcessor::getCurrentScaleSlot() const
{
    return activeScaleSlot != -1 ? activeScaleSlot
                                 : static_cast<int> (parameterManager.getParameterValue (scaleSwitchSpec.id));
}

void ZelvarEQAudioProcessor::switchScaleSlot (int slot, std::uint32_t followedSwitch)
{
    const juce::ScopedLock lock (scaleStateLock);
    const auto& played = scaleSlotSwitcher.takePlayed();

    if (followedSwitch != 0 && played.generation == messageThreadHandOff.currentGeneration())
    {
        // The audio thread has loaded the toggles already; the tree follows. A toggle set since
        // then (by the host, say) is the new slot's and stays as it is.
        if (followedSwitch == followedSlotSwitches || played.switchCount != followedSwitch)
            return; // followed already, or a later switch is on its way

        followAudioSwitches (parameterManager.getValueTreeState().state, played, activeScaleSlot);
        activeScaleSlot = played.playingSlot;

        if (played.toggleLoads != toggleLoadsShownToHost && wrapperType != wrapperType_VST3)
            hostValuesNotice.triggerAsyncUpdate();

        toggleLoadsShownToHost = played.toggleLoads;
    }
    else
    {
        // A switch of the message thread's own (a restore's), or one made on slots a restore has
        // replaced since: the slot is loaded here.
        if (activeScaleSlot != -1)
            saveScaleSlot (activeScaleSlot);

        activeScaleSlot = juce::jlimit (0, StateKeys::numScaleSlots - 1, slot);
        loadScaleSlot (activeScaleSlot);
    }

    followedSlotSwitches = followedSwitch;
    publishScaleSlots();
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
    publishScaleSlots();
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

    // The toggles change without an edit of the user's, yet the host must see their new values.
    // A VST3 host keeps a copy of every value in the plug-in's controller, which JUCE's wrapper
    // updates without an edit only from a change reported off the message thread: the next block
    // reports each changed toggle. A VST 2.4 host reads the values from the plug-in itself and
    // takes any reported change for an edit: it hears once that values changed, and reads them.
    const auto reportEachToggle = wrapperType == wrapperType_VST3;
    auto anyToggleChanged = false;

    for (const auto& band : bandParameters)
    {
        for (const auto& note : band->noteParameters)
        {
            if (! slotTree.hasProperty (note.id))
                continue;

            const auto value = static_cast<bool> (slotTree.getProperty (note.id)) ? 1.0f : 0.0f;

            if (parameterManager.getParameterValue (note.id) == value)
                continue;

            anyToggleChanged = true;
            parameterManager.setParameterValue (note.id, value, false);

            if (reportEachToggle)
                parameterManager.reportFromNextBlock (note.id);
        }
    }

    if (anyToggleChanged && ! reportEachToggle)
        hostValuesNotice.triggerAsyncUpdate();
}

void ZelvarEQAudioProcessor::copyScaleSlot (int fromSlot, int toSlot)
{
    // A slot switch on its way runs first: the copy then meets the slots as the switch left
    // them, and the switch never saves the slot it leaves from toggles the copy loaded.
    messageThreadHandOff.deliverPending();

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

    publishScaleSlots();
}
