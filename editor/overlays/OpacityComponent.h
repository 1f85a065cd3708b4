#pragma once

#include "processor/parameters/ParameterManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The bypass overlay: darkens the whole view while the plug-in is switched off from its power
    button, and switches it back on at a click anywhere on it.
*/
class OpacityComponent : public juce::Component
{
public:
    explicit OpacityComponent (ParameterManager& manager);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** The "Bypass" box, centred in the local bounds. */
    juce::Rectangle<float> getBoxBounds() const;

private:
    ParameterManager& manager;
    juce::String parameterId { "int_bypass" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpacityComponent)
};
