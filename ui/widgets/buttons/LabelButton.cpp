#include "ui/widgets/buttons/LabelButton.h"

#include "ui/theme/Theme.h"

LabelButton::LabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String captionToShow)
    : LabelButton (manager, parameterId, std::move (captionToShow), Look {})
{
}

LabelButton::LabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String captionToShow, Look lookToUse)
    : look (lookToUse), caption (std::move (captionToShow))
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
    g.fillRoundedRectangle (bounds, look.cornerSize < 0.0f ? bounds.getHeight() / 2.0f : look.cornerSize);

    g.setColour (getToggleState() && enabled ? Theme::labelButtonTextOn : Theme::labelButtonText);
    if (! enabled)
        g.setOpacity (0.5f);
    g.setFont ((look.mediumFace ? Theme::fontMedium : Theme::fontRegular).withPointHeight (look.pointHeight));
    g.drawFittedText (caption, getLocalBounds(), juce::Justification::centred, 1);
}
