#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component placed at fractional coordinates. Its integer bounds are about one pixel larger than
    requested on every side, so anti-aliased drawing at the fractional position is not clipped.
*/
class FloatBoundsComponent : public juce::Component
{
public:
    void setFloatBounds (juce::Rectangle<float> requested);

    /** The requested rectangle in the component's own coordinates. */
    juce::Rectangle<float> getFloatBounds() const;

private:
    float xDifference = 0.0f, yDifference = 0.0f, widthDifference = 0.0f, heightDifference = 0.0f;
};
