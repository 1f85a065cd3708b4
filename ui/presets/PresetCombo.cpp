#include "ui/presets/PresetCombo.h"

#include "ui/presets/PresetChevrons.h"
#include "ui/theme/Theme.h"

namespace ZelvarEQ
{
PresetCombo::PresetCombo (PresetManager& presetManager, FavoritesManager& favouritesManager, juce::Component* popupWindow)
    : popup (popupWindow),
      presets (presetManager),
      favourites (favouritesManager),
      favoriteButton (currentPreset, favouritesManager),
      nameFont (Theme::fontRegular.withPointHeight (25.0f)),
      prevArrow (createLeftChevron()),
      nextArrow (createRightChevron())
{
    currentPreset.category = juce::Identifier ("NONE");
    setRepaintsOnMouseActivity (true);

    favoriteButton.setImages (createHeartOutline(), createHeartFilled(), true);
    favoriteButton.iconWidth = 18.0f;
    favoriteButton.iconHeight = 18.0f;
    favoriteButton.helpText = "Favourites - Add/Remove the current preset to the favourites list.";
    addAndMakeVisible (favoriteButton);

    presets.addListener (this);
}

PresetCombo::~PresetCombo()
{
    presets.removeListener (this);
}

void PresetCombo::resized()
{
    prevArrowBounds = { 23, 14, 8, 10 };
    nextArrowBounds = { getWidth() - 31, 14, 8, 10 };
    favoriteButton.setBounds (55, getHeight() / 2 - 9, 18, 18);
}

void PresetCombo::mouseMove (const juce::MouseEvent& event)
{
    lastMousePosition = event.getPosition();

    if (getPreviousArrowHitArea().contains (lastMousePosition))
        hoverHelpText = "Previous - Navigate to the previous Zelvar EQ preset.";
    else if (getNextArrowHitArea().contains (lastMousePosition))
        hoverHelpText = "Next - Navigate to the next Zelvar EQ preset.";
    else
        hoverHelpText = "Preset - Browse the Zelvar EQ preset library.";

    repaint();
}

void PresetCombo::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    if (getPreviousArrowHitArea().contains (position))
    {
        presets.selectAdjacentPreset (false);
        return;
    }

    if (getNextArrowHitArea().contains (position))
    {
        presets.selectAdjacentPreset (true);
        return;
    }

    if (popup == nullptr)
        return;

    popup->setVisible (! popup->isVisible());

    if (popup->isVisible())
        popup->toFront (true);
}

void PresetCombo::currentPresetChanged (const PresetInfo& preset)
{
    currentPreset = preset;
    favoriteButton.setPreset (preset);
    repaint();
}

void PresetCombo::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Theme::presetBoxFill);
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (isMouseOver (false) ? Theme::presetNameText : Theme::presetNameText.withAlpha (0.75f));
    g.setFont (nameFont);
    g.drawFittedText (currentPreset.name.toString(),
                      juce::Rectangle<int> (juce::roundToInt (bounds.getX() + 75.0f),
                                            juce::roundToInt (bounds.getY()) + 2,
                                            juce::roundToInt (juce::jmax (0.0f, bounds.getWidth() - 150.0f)),
                                            juce::roundToInt (bounds.getHeight())),
                      juce::Justification::centred, 1, 1.0f);

    const auto buttonHeld = isMouseButtonDown (false);

    auto drawArrow = [&] (const std::unique_ptr<juce::Drawable>& arrow, juce::Rectangle<int> arrowBounds, juce::Rectangle<int> hitArea)
    {
        if (arrow != nullptr)
            arrow->drawWithin (g, arrowBounds.toFloat(), juce::RectanglePlacement::centred,
                               hitArea.contains (lastMousePosition) && ! buttonHeld ? 1.0f : 0.75f);
    };

    drawArrow (prevArrow, prevArrowBounds, getPreviousArrowHitArea());
    drawArrow (nextArrow, nextArrowBounds, getNextArrowHitArea());
}
} // namespace ZelvarEQ
