#include "ui/kit/BasicZelvarTextButton.h"

namespace zelvar
{
BasicZelvarTextButton::BasicZelvarTextButton()
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void BasicZelvarTextButton::mouseDown (const juce::MouseEvent& event)
{
    if (mouseDownHandler == nullptr || ! mouseDownHandler (event))
        juce::TextButton::mouseDown (event);
}

void BasicZelvarTextButton::mouseUp (const juce::MouseEvent& event)
{
    if (mouseUpHandler == nullptr || ! mouseUpHandler (event))
        juce::TextButton::mouseUp (event);
}
} // namespace zelvar
