#pragma once

#include "ui/labels/FittedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A one-line caption that stays whole in its bounds: squeezed, set smaller or moved in as
    FittedText does, where the look and feel's label would cut a descender or end in "...". */
class FittedLabel : public juce::Label
{
public:
    using juce::Label::Label;

    void paint (juce::Graphics& g) override
    {
        if (isBeingEdited())
        {
            juce::Label::paint (g);
            return;
        }

        g.fillAll (findColour (backgroundColourId));
        g.setColour (findColour (textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
        g.setFont (getFont());
        FittedText::draw (g, getText(), getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(), getLocalBounds());
    }
};
