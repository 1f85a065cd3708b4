/*
 * Paints the gear toggle as a rounded box, coloured by its toggle state and drawn at half alpha
 * while disabled, with the gear artwork recoloured and centred on top.
 */
#include "ui/settings/SettingsButton.h"

#include "ui/theme/EmbeddedDrawables.h"
#include "ui/theme/Theme.h"

#include <ZelvarAssets.h>

SettingsButton::SettingsButton (ZelvarEQAudioProcessor* processorToUse, SettingsWindow* window)
    : processor (processorToUse),
      settingsWindow (window),
      icon (EmbeddedDrawables::copy (ZelvarAssets::gear_svg, static_cast<size_t> (ZelvarAssets::gear_svgSize)))
{
    juce::ignoreUnused (processor, settingsWindow);
    helpText = "Undefined";
}

void SettingsButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    const auto alpha = isEnabled() ? 1.0f : 0.5f;

    g.setColour ((on ? Theme::buttonOn : Theme::buttonOff).withAlpha (alpha));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    // The icon is null when the embedded gear data does not parse as a drawable; the box is still
    // painted.
    if (icon == nullptr)
        return;

    // The artwork is black; each paint draws a recoloured copy, so the original stays black.
    auto tinted = icon->createCopy();
    tinted->replaceColour (juce::Colours::black, on ? Theme::buttonContentOn : Theme::buttonContentOff);

    // A 22 by 22 box centred on the button; fillDestination stretches the artwork to fill that box
    // exactly.
    const auto iconArea = juce::Rectangle<float> (iconWidth, iconHeight).withCentre (getLocalBounds().toFloat().getCentre());
    tinted->drawWithin (g, iconArea, juce::RectanglePlacement::fillDestination, 1.0f);
}
