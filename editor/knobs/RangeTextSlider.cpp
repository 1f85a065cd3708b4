#include "editor/knobs/RangeTextSlider.h"

#include "editor/knobs/RangeSlider.h"
#include "processor/parameters/ParameterManager.h"

RangeTextSlider::RangeTextSlider (ParameterManager& managerToUse, const ParameterSpec& qSpec, const ParameterSpec& modeSpecToUse, int boxStyle)
    : TextSlider (managerToUse, qSpec, boxStyle),
      modeManager (managerToUse),
      modeSpec (modeSpecToUse)
{
}

juce::String RangeTextSlider::getHelpText() const
{
    return rangeHelpTextForFilterMode (static_cast<int> (modeManager.getParameterValue (modeSpec.id)));
}
