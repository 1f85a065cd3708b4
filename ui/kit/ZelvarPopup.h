#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelvar
{
/** The base of the kit's modal panels: it dims everything behind it and draws a framed panel. */
class ZelvarPopup : public juce::Component
{
public:
    ZelvarPopup() = default;

    void paint (juce::Graphics& g) override;

    /** The backdrop over the whole popup, then the panel with its top glow and accent outline. */
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> panel);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvarPopup)
};
} // namespace zelvar
