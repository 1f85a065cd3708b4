#include "editor/overlays/OpacityComponent.h"

#include "ui/theme/Theme.h"

OpacityComponent::OpacityComponent (ParameterManager& managerToUse)
    : manager (managerToUse)
{
}

juce::Rectangle<float> OpacityComponent::getBoxBounds() const
{
    const auto bounds = getLocalBounds().toFloat();
    return { (bounds.getWidth() - 300.0f) * 0.5f + bounds.getX(), (bounds.getHeight() - 100.0f) * 0.5f + bounds.getY(),
             300.0f, 100.0f };
}

void OpacityComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));

    const auto box = getBoxBounds();
    g.setColour (Theme::accent);
    g.fillRoundedRectangle (box, 6.0f);

    const auto left = static_cast<int> (box.getX());
    const auto top = static_cast<int> (box.getY());

    g.setColour (Theme::accentText);
    g.setFont (Theme::fontRegular.withPointHeight (45.0f));
    g.drawText ("Bypass", juce::Rectangle<int> (left, top + 5, 300, 50), juce::Justification::centred, true);
    g.setFont (Theme::fontRegular.withPointHeight (30.0f));
    // At this height the hint is wider than the box: it is narrowed to fit rather than cut off.
    g.drawFittedText ("Click anywhere to turn on", juce::Rectangle<int> (left, top + 50, 300, 50), juce::Justification::centred, 1, 0.6f);
}

void OpacityComponent::mouseDown (const juce::MouseEvent&)
{
    manager.setParameterValue (parameterId, 0.0f, true);
    setVisible (false);
}
