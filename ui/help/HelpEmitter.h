#pragma once

#include <juce_core/juce_core.h>

/** Gives a component a help text for the help line. Derive from a juce::Component class and from
    this in the same object: the help line finds it by a cross-cast from the component.
*/
class HelpEmitter
{
public:
    /** Owners assign the text directly after building the widget. */
    juce::String helpText { "Undefined" };

    virtual juce::String getHelpText() const { return helpText; }

protected:
    // Not deleted through this interface, so it needs no virtual destructor.
    ~HelpEmitter() = default;
};
