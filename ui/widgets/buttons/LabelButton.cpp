#include "ui/widgets/buttons/LabelButton.h"

#include "ui/theme/Theme.h"

LabelButton::LabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String captionToShow)
    : caption (std::move (captionToShow))
{
    helpText = "Undefined";

    if (parameterId.isNotEmpty())
        attachment = std::make_unique<ButtonAttachment> (manager, parameterId, *this);
}

LabelButton::~LabelButton() = default;

void LabelButton::setLabelText (juce::String newCaption)
{
    caption = std::move (newCaption);
}

void LabelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto enabled = isEnabled();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (Theme::labelButtonFill);
    if (! enabled)
        g.setOpacity (0.5f);
    g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);

    g.setColour (getToggleState() && enabled ? Theme::labelButtonTextOn : Theme::labelButtonText);
    if (! enabled)
        g.setOpacity (0.5f);
    g.setFont (Theme::fontMedium.withPointHeight (20.0f));
    g.drawFittedText (caption, getLocalBounds(), juce::Justification::centred, 1);
}
