#include "editor/main/ZelvarEQEditorComponent.h"

// The main view's keys and mouse gestures: copy and paste of a band's scale, the popups a click
// elsewhere closes, and the panels that fade under a dragged node.

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

void ZelvarEQEditorComponent::copyScaleOfBand (int band)
{
    auto& manager = processor->getParameterManager();
    auto& notes = processor->bandParameters[static_cast<size_t> (band)]->getNoteParameters();

    for (int i = 0; i < notes.size() && i < static_cast<int> (scaleClipboard.notes.size()); ++i)
        scaleClipboard.notes[static_cast<size_t> (i)] = manager.getParameterValue (notes.getReference (i).id) > 0.5f;

    scaleClipboard.keyType = static_cast<int> (stateTree().getProperty (StateKeys::keySelection (band)));
    scaleClipboard.root = static_cast<int> (stateTree().getProperty (StateKeys::rootNoteSelection (band)));
    scaleClipboard.valid = true;
}

void ZelvarEQEditorComponent::pasteScaleToBand (int band)
{
    if (! scaleClipboard.valid)
        return;

    auto& manager = processor->getParameterManager();
    auto& notes = processor->bandParameters[static_cast<size_t> (band)]->getNoteParameters();

    for (int i = 0; i < notes.size() && i < static_cast<int> (scaleClipboard.notes.size()); ++i)
        manager.setParameterValue (notes.getReference (i).id, scaleClipboard.notes[static_cast<size_t> (i)] ? 1.0f : 0.0f, true);

    stateTree().setProperty (StateKeys::keySelection (band), scaleClipboard.keyType, nullptr);
    stateTree().setProperty (StateKeys::rootNoteSelection (band), scaleClipboard.root, nullptr);
}

bool ZelvarEQEditorComponent::keyPressed (const juce::KeyPress& key)
{
    const auto band = processor->getSelectedBankIndex();

    if (band < 0 || band >= numBands || ! key.getModifiers().isCommandDown())
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase (static_cast<juce::juce_wchar> (key.getKeyCode()));

    if (letter == 'C')
        copyScaleOfBand (band);
    else if (letter == 'V')
        pasteScaleToBand (band);

    // The keys travel on, so the host still sees them.
    return false;
}

void ZelvarEQEditorComponent::mouseDown (const juce::MouseEvent& event)
{
    auto* clicked = event.eventComponent;
    const auto isInside = [clicked] (juce::Component& container)
    {
        return clicked == &container || container.isParentOf (clicked);
    };

    if (presetWindow != nullptr && presetWindow->isVisible() && ! isInside (*presetWindow) && clicked != presetDisplay.get())
        presetWindow->setVisible (false);

    if (scaleWindow.isVisible() && ! isInside (scaleWindow) && clicked != &scaleBox)
        scaleWindow.setVisible (false);

    if (clicked == &settingsWindow)
        return;

    if (settingsWindow.isVisible() && clicked != &settingsButton && ! isInside (settingsWindow))
        settingsButton.setToggleState (false, juce::sendNotificationSync);
}

void ZelvarEQEditorComponent::fadePanelUnderNode (juce::Component& panel, const EQGraph::BankNode& node)
{
    const auto covered = node.getScreenBounds().intersects (panel.getScreenBounds());
    const auto alpha = covered || ! panelsActive ? fadedPanelAlpha : 1.0f;
    animator.animateComponent (&panel, panel.getBounds(), alpha, panelFadeMs, false, 1.0, 1.0);
}

void ZelvarEQEditorComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (! static_cast<bool> (stateTree().getProperty (StateKeys::panelsShowing, panelsShowingByDefault)))
        return;

    if (const auto* node = dynamic_cast<const EQGraph::BankNode*> (event.eventComponent))
        for (auto* panel : panelsOfBand (node->getBandIndex()))
            fadePanelUnderNode (*panel, *node);
}

void ZelvarEQEditorComponent::mouseUp (const juce::MouseEvent& event)
{
    if (const auto* node = dynamic_cast<const EQGraph::BankNode*> (event.eventComponent))
    {
        for (auto* panel : panelsOfBand (node->getBandIndex()))
            animator.cancelAnimation (panel, false);

        panelsActive = true;
        updatePanels();
    }
    else if (event.eventComponent == &eqGraph)
    {
        // A click on the graph's background makes the panels faded and click-through, or solid again.
        panelsActive = ! panelsActive;
        updatePanels();
    }
}
