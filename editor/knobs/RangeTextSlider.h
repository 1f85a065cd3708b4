#pragma once

#include "ui/widgets/sliders/TextSlider.h"

/** The editable value box under the range knob: a text slider on the band's Q whose help text
    follows the band's filter mode, like the knob's.
*/
class RangeTextSlider : public TextSlider
{
public:
    RangeTextSlider (ParameterManager& manager, const ParameterSpec& qSpec, const ParameterSpec& modeSpec, int style);

    juce::String getHelpText() const override;

private:
    ParameterManager& modeManager;
    const ParameterSpec& modeSpec;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeTextSlider)
};
