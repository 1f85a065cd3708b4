#pragma once

#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One button of the notes panel: a note ("c#/db", shown as "c#" or "db") or one of the two
    transpose buttons ("-" and "+", drawn as icons).
*/
class NoteButton : public juce::TextButton,
                   public HelpEmitter
{
public:
    explicit NoteButton (const juce::String& text);
    ~NoteButton() override;

    void setUseSharps (bool shouldUseSharps);
    bool isUsingSharps() const noexcept { return useSharps; }

    /** The name as drawn: the sharp or flat form of the text. */
    juce::String getShownText() const;

    bool isTransposeButton() const noexcept { return iconOff != nullptr; }

    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Runs after every release of a mouse button over this button, whether or not the release
        counts as a click.
    */
    std::function<void()> onMouseUp;

    static constexpr const char* transposeDownText = "-";
    static constexpr const char* transposeUpText = "+";

private:
    juce::String text;
    bool useSharps = true;
    std::unique_ptr<juce::Drawable> iconOff, iconOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteButton)
};
