#include "ui/widgets/buttons/LabelButton.h"

#include "ui/theme/Theme.h"

namespace
{
// Room kept free at either end of a growing caption, so its ink never touches the box's edge.
constexpr int growingCaptionMargin = 6;
} // namespace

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

void LabelButton::setLabelText (juce::String newCaption, juce::String longestForm)
{
    caption = std::move (newCaption);
    captionLongestForm = std::move (longestForm);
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
    auto font = (look.mediumFace ? Theme::fontMedium : Theme::fontRegular).withPointHeight (look.pointHeight);

    if (captionLongestForm.isEmpty())
    {
        g.setFont (font);
        g.drawFittedText (caption, getLocalBounds(), juce::Justification::centred, 1);
        return;
    }

    // Set smaller as a whole rather than squeezed, so the growing caption's letters keep the
    // proportions of every other caption; its left edge stays where the longest form starts.
    const auto room = static_cast<float> (getWidth() - 2 * growingCaptionMargin);
    const auto longestWidth = font.getStringWidthFloat (captionLongestForm);

    if (longestWidth > room && room > 0.0f)
        font = font.withHeight (font.getHeight() * room / longestWidth);

    const auto start = (static_cast<float> (getWidth()) - font.getStringWidthFloat (captionLongestForm)) * 0.5f;
    g.setFont (font);
    g.drawText (caption, juce::Rectangle<float> (start, 0.0f, static_cast<float> (getWidth()) - start, static_cast<float> (getHeight())),
                juce::Justification::centredLeft, false);
}
