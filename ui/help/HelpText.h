#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The help line: follows the pointer over the view it listens to and shows the help text of the
    control under it, or the default text over anything that has none.
*/
class HelpText : public juce::Component
{
public:
    HelpText();

    void setDefaultText (const juce::String& newDefaultText);
    const juce::String& getCurrentText() const noexcept { return currentText; }

    void mouseMove (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    juce::String currentText, defaultText;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpText)
};
