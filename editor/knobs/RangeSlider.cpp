#include "editor/knobs/RangeSlider.h"

juce::String rangeHelpTextForFilterMode (int filterMode)
{
    if (filterMode >= 0 && filterMode <= 5)
        return "Range: Controls how drastic or gradual the shelf transitions from the cut-off frequency to the highest "
               "or lowest point of the shelf, from smooth baxandall curve to resonant peak.";

    if (filterMode == 6)
        return "Range: Set the resonance amount of the selected EQ band.";

    if (filterMode == 7)
        return "Range: Set frequency range of each individual harmonic peak.";

    return {};
}

RangeSlider::RangeSlider (ParameterManager& managerToUse, const ParameterSpec& qSpec, const ParameterSpec& modeSpecToUse,
                          bool small, bool fromTop)
    : RotarySlider (managerToUse, qSpec, small, fromTop),
      modeSpec (modeSpecToUse)
{
}

juce::String RangeSlider::getHelpText() const
{
    return rangeHelpTextForFilterMode (static_cast<int> (manager.getParameterValue (modeSpec.id)));
}
