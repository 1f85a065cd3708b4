#pragma once

#include "processor/presets/FavoritesManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/presets/FourStateButton.h"

namespace ZelvarEQ
{
/** The heart of one preset: lit while the preset is a favourite, a click marks or unmarks it.
    Every heart showing the same preset follows a change made through any of them. A record
    without a file cannot be a favourite, so its heart is disabled.
*/
class FavoriteButton : public FourStateButton,
                       public FavoritesManager::FavoritesListener,
                       public HelpEmitter
{
public:
    FavoriteButton (const PresetInfo& preset, FavoritesManager& favouritesManager);
    ~FavoriteButton() override;

    void setPreset (const PresetInfo& newPreset);
    const PresetInfo& getPreset() const noexcept { return preset; }

    void favouriteChanged (const juce::Identifier& presetName, bool isFavourite) override;

protected:
    using juce::Button::clicked;
    void clicked() override;

private:
    FavoritesManager& favourites;
    PresetInfo preset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavoriteButton)
};

/** The heart artwork: a white outline and a white fill, 12 x 11 units. */
std::unique_ptr<juce::Drawable> createHeartOutline();
std::unique_ptr<juce::Drawable> createHeartFilled();
} // namespace ZelvarEQ
