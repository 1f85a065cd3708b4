#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zelvar
{
/** A text button that never takes the keyboard focus, with optional mouse hooks: a hook that
    returns true has handled the event and the button's own handling is skipped.
*/
class BasicZelvarTextButton : public juce::TextButton
{
public:
    using MouseHandler = std::function<bool (const juce::MouseEvent&)>;

    BasicZelvarTextButton();

    MouseHandler mouseUpHandler;
    MouseHandler mouseDownHandler;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicZelvarTextButton)
};
} // namespace zelvar
