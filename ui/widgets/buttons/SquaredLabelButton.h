#pragma once

#include "ui/widgets/buttons/LabelButton.h"

/** A toggle with a caption in a rounded box: the text is accented while on. Bound to a bool parameter unless the identifier is empty. */
class SquaredLabelButton : public LabelButton
{
public:
    SquaredLabelButton (ParameterManager& manager, const juce::String& parameterId, juce::String captionToShow)
        : LabelButton (manager, parameterId, std::move (captionToShow), Look { 6.0f, false, 24.0f })
    {
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquaredLabelButton)
};
