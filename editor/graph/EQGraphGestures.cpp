#include "editor/graph/EQGraph.h"

#include "dsp/band/FilterTypes.h"
#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/widgets/buttons/SquaredButton.h"

//==============================================================================
EQGraph::BankNode::BankNode (ZelvarEQAudioProcessor& processorToUse, int index)
    : processor (processorToUse),
      bandIndex (index),
      button (std::make_unique<SquaredButton> (processorToUse.getParameterManager(), juce::String(), SquaredButton::numberKind))
{
    button->setNumber (index + 1);
    const auto n = juce::String (index + 1);
    helpText = "Node " + n + " - Select EQ Band " + n
             + ". Double-click to reset to default value. Cmd/Ctrl+click to mute it. Cmd/Ctrl+c and Cmd/Ctrl+v to copy scale and key settings to another node.";

    button->setClickingTogglesState (false);
    button->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*button);
}

EQGraph::BankNode::~BankNode() = default;

void EQGraph::BankNode::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected && button->getToggleState() == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    button->setToggleState (shouldBeSelected, juce::dontSendNotification);
    repaint();
}

void EQGraph::BankNode::mouseDown (const juce::MouseEvent& e)
{
    // The command key alone mutes or unmutes; with any other key held the press only selects.
    if (e.mods.withoutMouseButtons() != juce::ModifierKeys (juce::ModifierKeys::commandModifier))
        return;

    auto& manager = processor.getParameterManager();
    const auto id = bandParameterId ("power_", bandIndex);
    const auto newValue = manager.getParameterValue (id) == 0.0f ? 1.0f : 0.0f;

    manager.beginChangeGesture (id);
    manager.setParameterValue (id, newValue, true);
    manager.endChangeGesture (id);
    repaint();
}

void EQGraph::BankNode::paint (juce::Graphics&)
{
    const auto on = processor.getParameterManager().getParameterValue (bandParameterId ("power_", bandIndex)) != 0.0f;
    button->setAlpha (on ? 1.0f : mutedNodeAlpha);
}

void EQGraph::BankNode::resized()
{
    button->setBounds (getLocalBounds());
}

//==============================================================================
int EQGraph::nodeIndexOf (const juce::MouseEvent& e) const
{
    for (const auto& node : nodes)
        if (e.eventComponent == node.get() || node->isParentOf (e.eventComponent))
            return node->getBandIndex();

    return -1;
}

void EQGraph::beginGestures (int band)
{
    endGestures();
    gestureBand = band;
    const auto& p = bandParameters[(size_t) band];

    for (const auto* id : { &p.gainId, &p.frequencyId, &p.qId })
        parameterManager.beginChangeGesture (*id);
}

void EQGraph::endGestures()
{
    if (gestureBand < 0)
        return;

    const auto& p = bandParameters[(size_t) gestureBand];

    for (const auto* id : { &p.gainId, &p.frequencyId, &p.qId })
        parameterManager.endChangeGesture (*id);

    gestureBand = -1;
}

void EQGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto band = nodeIndexOf (e);

    if (band < 0)
        return;

    parameterManager.getValueTreeState().state.setProperty (StateKeys::selectedBankIndex, band, nullptr);
    beginGestures (band);
    grabOffset = e.getEventRelativeTo (this).position - getNodeCentre (band);
}

void EQGraph::mouseDrag (const juce::MouseEvent& e)
{
    const auto band = nodeIndexOf (e);

    if (band < 0 || plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return;

    if (gestureBand != band)
        beginGestures (band);

    const auto position = e.getEventRelativeTo (this).position;
    const auto px = position.x - grabOffset.x - plot.getX();
    const auto py = position.y - grabOffset.y - plot.getY();
    const auto frequency = frequencyRange.convertFrom0to1 (juce::jlimit (0.0f, plot.getWidth(), px) / plot.getWidth());
    const auto level = gainRange.convertFrom0to1 (1.0f - juce::jlimit (0.0f, plot.getHeight(), py) / plot.getHeight());
    const auto& p = bandParameters[(size_t) band];

    if ((int) plainValue (p.mode) < FilterMode::lowShelf)
        parameterManager.setParameterValueNormalised (p.qId, juce::jlimit (0.0f, 1.0f, p.gain->convertTo0to1 (level)), true);
    else
        parameterManager.setParameterValue (p.gainId, level, true);

    parameterManager.setParameterValue (p.frequencyId, frequency, true);
}

void EQGraph::mouseUp (const juce::MouseEvent& e)
{
    if (nodeIndexOf (e) < 0)
        return;

    endGestures();
    grabOffset = {};
}

void EQGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto band = nodeIndexOf (e);

    if (band < 0 || e.mods.isCommandDown())
        return;

    const auto& p = bandParameters[(size_t) band];
    const auto ownGesture = gestureBand != band;

    if (ownGesture)
        beginGestures (band);

    parameterManager.resetParameterToDefault (p.gainId);
    parameterManager.resetParameterToDefault (p.frequencyId);

    if (ownGesture)
        endGestures();
}

void EQGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto band = nodeIndexOf (e);

    if (band < 0)
    {
        if (e.eventComponent == this)
            juce::Component::mouseWheelMove (e, wheel);

        return;
    }

    wheelAccumulator += wheel.deltaY;
    auto steps = 0;

    while (wheelAccumulator > wheelStep)
    {
        wheelAccumulator -= wheelStep;
        ++steps;
    }

    while (wheelAccumulator < -wheelStep)
    {
        wheelAccumulator += wheelStep;
        --steps;
    }

    if (steps == 0)
        return;

    const auto& p = bandParameters[(size_t) band];
    const auto ownGesture = gestureBand != band;

    if (ownGesture)
        parameterManager.beginChangeGesture (p.qId);

    parameterManager.setParameterValue (p.qId, plainValue (p.q) + (float) steps * wheelQStep, true);

    if (ownGesture)
        parameterManager.endChangeGesture (p.qId);
}
