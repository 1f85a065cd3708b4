#pragma once

#include "processor/presets/FavoritesManager.h"
#include "processor/presets/PresetManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/presets/FavoriteButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZelvarEQ
{
/** The preset bar: the current preset's name between a previous and a next arrow, and a heart
    that marks the current preset as a favourite. A click elsewhere on the bar shows or hides the
    preset window.
*/
class PresetCombo : public juce::Component,
                    public PresetManager::PresetManagerListener,
                    public HelpEmitter
{
public:
    PresetCombo (PresetManager& presetManager, FavoritesManager& favouritesManager, juce::Component* popup);
    ~PresetCombo() override;

    /** An arrow reacts from this far outside its icon, on every side (half the icon's width). */
    static constexpr int arrowHitMargin = 4;

    juce::Rectangle<int> getPreviousArrowHitArea() const { return prevArrowBounds.expanded (arrowHitMargin); }
    juce::Rectangle<int> getNextArrowHitArea() const { return nextArrowBounds.expanded (arrowHitMargin); }
    const PresetInfo& getCurrentPreset() const noexcept { return currentPreset; }
    FavoriteButton& getFavoriteButton() noexcept { return favoriteButton; }

    juce::String getHelpText() const override { return hoverHelpText; }

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void currentPresetChanged (const PresetInfo& preset) override;
    void presetListChanged() override {}

private:
    PresetInfo currentPreset;
    juce::Component* popup = nullptr;
    PresetManager& presets;
    FavoritesManager& favourites;
    FavoriteButton favoriteButton;
    juce::Font nameFont;
    juce::Rectangle<int> prevArrowBounds, nextArrowBounds;
    juce::Point<int> lastMousePosition { -1000, -1000 };
    std::unique_ptr<juce::Drawable> prevArrow, nextArrow;
    juce::String hoverHelpText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCombo)
};
} // namespace ZelvarEQ
