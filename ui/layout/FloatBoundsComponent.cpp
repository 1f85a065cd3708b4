#include "ui/layout/FloatBoundsComponent.h"

void FloatBoundsComponent::setFloatBounds (juce::Rectangle<float> requested)
{
    const auto x = juce::roundToInt (requested.getX()) - 1;
    const auto y = juce::roundToInt (requested.getY()) - 1;
    const auto width = juce::jmax (0, juce::roundToInt (requested.getWidth()) + 2);
    const auto height = juce::jmax (0, juce::roundToInt (requested.getHeight()) + 2);

    xDifference = requested.getX() - static_cast<float> (x);
    yDifference = requested.getY() - static_cast<float> (y);
    widthDifference = requested.getWidth() - static_cast<float> (width);
    heightDifference = requested.getHeight() - static_cast<float> (height);

    setBounds (x, y, width, height);
}

juce::Rectangle<float> FloatBoundsComponent::getFloatBounds() const
{
    return { xDifference,
             yDifference,
             static_cast<float> (getWidth()) + widthDifference,
             static_cast<float> (getHeight()) + heightDifference };
}
