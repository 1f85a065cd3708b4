#pragma once

#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZelvarEQAudioProcessor;
class SettingsWindow;

/** The gear button of the main view: a toggle drawn as a box with a gear. What its state does is
    up to its owner, which shows the settings window while it is on.
*/
class SettingsButton : public juce::ToggleButton,
                       public HelpEmitter
{
public:
    SettingsButton (ZelvarEQAudioProcessor* processor, SettingsWindow* settingsWindow);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    ZelvarEQAudioProcessor* processor = nullptr;
    SettingsWindow* settingsWindow = nullptr;
    std::unique_ptr<juce::Drawable> icon;
    float iconWidth = 22.0f;
    float iconHeight = 22.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButton)
};
