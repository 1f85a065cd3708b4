/*
 * Draws a toggle as a filled rounded box with a centred one-line caption. When given a parameter
 * identifier, it ties the toggle state to that parameter through a ButtonAttachment.
 */
#include "ui/widgets/buttons/SquaredLabelButton.h"

#include "ui/theme/Theme.h"

SquaredLabelButton::SquaredLabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String captionToShow)
    : caption (std::move (captionToShow))
{
    helpText = "Undefined";

    // With an empty identifier the attachment stays null and the button is not bound to any
    // parameter.
    if (parameterId.isNotEmpty())
        attachment = std::make_unique<ButtonAttachment> (manager, parameterId, *this);
}

SquaredLabelButton::~SquaredLabelButton() = default;

void SquaredLabelButton::setLabelText (juce::String newCaption)
{
    caption = std::move (newCaption);
}

void SquaredLabelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto enabled = isEnabled();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (Theme::labelButtonFill);
    if (! enabled)
        g.setOpacity (0.5f);
    g.fillRoundedRectangle (bounds, 6.0f);

    g.setColour (getToggleState() && enabled ? Theme::labelButtonTextOn : Theme::labelButtonText);
    // setColour replaced the earlier colour along with its dimmed alpha, so the half opacity has
    // to be applied again for the text.
    if (! enabled)
        g.setOpacity (0.5f);
    g.setFont (Theme::fontRegular.withPointHeight (24.0f));
    g.drawFittedText (caption, getLocalBounds(), juce::Justification::centred, 1);
}
