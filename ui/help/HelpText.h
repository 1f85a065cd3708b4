#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The help line: follows the pointer over the view it listens to and shows the help text of the
    control under it, or the default text over anything that has none.

    Once the pointer has left the whole window (its top-level component), the line shows the
    default text again: it no longer speaks of a control nobody points at.
*/
class HelpText : public juce::Component
{
public:
    HelpText();
    ~HelpText() override;

    void setDefaultText (const juce::String& newDefaultText);
    const juce::String& getCurrentText() const noexcept { return currentText; }

    void mouseMove (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

private:
    /** Hears the mouse leaving anything in the window; a host's window may deliver the exit to
        its top-level component alone, so it listens there and not to the view. */
    struct WindowExitWatch : public juce::MouseListener
    {
        explicit WindowExitWatch (HelpText& ownerToTell) : owner (ownerToTell) {}
        void mouseExit (const juce::MouseEvent& event) override;

        HelpText& owner;
    };

    void showText (const juce::String& text);
    void watchWindow (juce::Component* topLevel);

    juce::String currentText, defaultText;
    juce::Font font;
    WindowExitWatch exitWatch { *this };
    juce::Component::SafePointer<juce::Component> watchedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpText)
};
