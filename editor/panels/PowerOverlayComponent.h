#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Dims a band panel while the band is switched off; it swallows every click on the panel but
    the power button's, which sits above it.
*/
class PowerOverlayComponent : public juce::Component
{
public:
    PowerOverlayComponent() = default;

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 32.0f);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerOverlayComponent)
};
