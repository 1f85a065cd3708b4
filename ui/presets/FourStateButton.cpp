#include "ui/presets/FourStateButton.h"

namespace
{
const juce::Colour artwork { 0xFFFFFFFF };
const juce::Colour offColour { 0xFFB9B9BB };
const juce::Colour onColour { 0xFF3CFEFE };
} // namespace

FourStateButton::FourStateButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
    setClickingTogglesState (true);
}

void FourStateButton::setImages (std::unique_ptr<juce::Drawable> off, std::unique_ptr<juce::Drawable> on, bool drawOnImageOnly)
{
    offImage = std::move (off);
    onImage = std::move (on);
    onImageOnly = drawOnImageOnly;

    if (offImage != nullptr)
        offImage->replaceColour (artwork, offColour);

    if (onImage != nullptr)
    {
        onImage->replaceColour (artwork, onColour);

        if (! onImageOnly)
            onImage->replaceColour (juce::Colours::black, onColour);
    }

    repaint();
}

void FourStateButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto area = getLocalBounds().toFloat();

    if (iconWidth > 0.0f && iconHeight > 0.0f)
        area = juce::Rectangle<float> (iconWidth * scale, iconHeight * scale).withCentre (area.getCentre());

    auto opacity = shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown ? 1.0f : 0.75f;

    // A heart that cannot be used (no preset to mark) is drawn faint.
    if (! isEnabled())
        opacity *= 0.4f;

    auto draw = [&] (const std::unique_ptr<juce::Drawable>& image)
    {
        if (image != nullptr)
            image->drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
    };

    if (! getToggleState())
    {
        draw (offImage);
        return;
    }

    draw (onImage);

    if (! onImageOnly)
        draw (offImage);
}
