#pragma once

#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The compact/expand toggle of a band panel: one icon while on, another while off, drawn as
    they are and at half opacity while the pointer is over the button.
*/
class ResizeButton : public juce::ToggleButton,
                     public HelpEmitter
{
public:
    ResizeButton();
    ~ResizeButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::unique_ptr<juce::Drawable> onIcon, offIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeButton)
};
