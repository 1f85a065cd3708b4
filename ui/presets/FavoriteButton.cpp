#include "ui/presets/FavoriteButton.h"

#include <ZelvarAssets.h>

namespace ZelvarEQ
{
FavoriteButton::FavoriteButton (const PresetInfo& presetToShow, FavoritesManager& favouritesManager)
    : FourStateButton ("Favorite"),
      favourites (favouritesManager)
{
    iconWidth = 12.0f;
    iconHeight = 10.83f;

    // A heart is for the mouse alone: with the keys it would flip its favourite on Return.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setPreset (presetToShow);
    favourites.addListener (this);
}

FavoriteButton::~FavoriteButton()
{
    favourites.removeListener (this);
}

void FavoriteButton::setPreset (const PresetInfo& newPreset)
{
    preset = newPreset;
    setEnabled (! preset.isNoPreset());
    setToggleState (! preset.isNoPreset() && favourites.isFavourite (preset), juce::dontSendNotification);
}

void FavoriteButton::clicked()
{
    if (! preset.isNoPreset())
        favourites.setFavourite (preset, getToggleState());
}

void FavoriteButton::favouriteChanged (const juce::Identifier& presetName, bool isFavourite)
{
    if (! preset.isNoPreset() && presetName == preset.name)
        setToggleState (isFavourite, juce::dontSendNotification);
}

std::unique_ptr<juce::Drawable> createHeartOutline()
{
    return juce::Drawable::createFromImageData (ZelvarAssets::heart_outline_svg, static_cast<size_t> (ZelvarAssets::heart_outline_svgSize));
}

std::unique_ptr<juce::Drawable> createHeartFilled()
{
    return juce::Drawable::createFromImageData (ZelvarAssets::heart_filled_svg, static_cast<size_t> (ZelvarAssets::heart_filled_svgSize));
}
} // namespace ZelvarEQ
