// The three scale slots: each band's twelve toggles with its root and type, saved when a slot
// is left and loaded when it is entered. Every function here takes scaleStateLock, which also
// serialises them against state saves and restores on host threads.

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

void ZelvarEQAudioProcessor::postScaleSlotSwitch (int slot)
{
    messageThreadHandOff.postSlotSwitch (slot, messageThreadHandOff.currentGeneration());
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
