#pragma once

#include "editor/knobs/RotarySlider.h"

/** The help text of a band's range control, worded by the band's filter mode: the range shapes
    the shelf transition in the cut and shelf modes, the resonance of a peak and the width of each
    harmonic peak; Harmonic Peak +/- has none.
*/
juce::String rangeHelpTextForFilterMode (int filterMode);

/** The band's range knob: a rotary knob on the band's Q whose help text follows the band's
    filter mode at the moment the help line asks for it.
*/
class RangeSlider : public RotarySlider
{
public:
    RangeSlider (ParameterManager& manager, const ParameterSpec& qSpec, const ParameterSpec& modeSpec,
                 bool smallStyle, bool arcFromTop);

    juce::String getHelpText() const override;

private:
    const ParameterSpec& modeSpec;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSlider)
};
