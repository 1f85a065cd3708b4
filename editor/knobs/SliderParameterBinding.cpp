#include "editor/knobs/SliderParameterBinding.h"

namespace
{
juce::NormalisableRange<double> sliderRangeOf (const juce::RangedAudioParameter& parameter)
{
    auto range = parameter.getNormalisableRange();

    auto fromNormalised = [range] (double start, double end, double proportion) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertFrom0to1 (static_cast<float> (proportion)));
    };

    auto toNormalised = [range] (double start, double end, double value) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertTo0to1 (static_cast<float> (value)));
    };

    auto snap = [range] (double start, double end, double value) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.snapToLegalValue (static_cast<float> (value)));
    };

    juce::NormalisableRange<double> sliderRange { static_cast<double> (range.start), static_cast<double> (range.end),
                                                  std::move (fromNormalised), std::move (toNormalised), std::move (snap) };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}
} // namespace

SliderParameterBinding::SliderParameterBinding (ParameterManager& managerToUse, const juce::String& id, juce::Slider& sliderToBind)
    : manager (managerToUse),
      parameterId (id),
      slider (sliderToBind),
      attachment (managerToUse, id, [this] (float) { showParameterValue(); })
{
    if (auto* parameter = manager.getParameter (parameterId))
    {
        slider.setNormalisableRange (sliderRangeOf (*parameter));

        slider.textFromValueFunction = [parameter] (double value)
        {
            return parameter->getText (parameter->convertTo0to1 (static_cast<float> (value)), 0);
        };

        slider.valueFromTextFunction = [parameter] (const juce::String& text)
        {
            return static_cast<double> (parameter->convertFrom0to1 (parameter->getValueForText (text)));
        };
    }

    showParameterValue();
    slider.addListener (this);
}

SliderParameterBinding::~SliderParameterBinding()
{
    slider.removeListener (this);
}

void SliderParameterBinding::showParameterValue()
{
    // The manager's current value, not the one the notification carried: a re-announcement
    // from the audio thread may carry a value that the user has already moved past.
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    slider.setValue (manager.getParameterValue (parameterId), juce::sendNotificationSync);
}

void SliderParameterBinding::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    const auto value = static_cast<float> (slider.getValue());

    if (dragging)
    {
        manager.setParameterValue (parameterId, value, true);
        return;
    }

    manager.beginChangeGesture (parameterId);
    manager.setParameterValue (parameterId, value, true);
    manager.endChangeGesture (parameterId);
}

void SliderParameterBinding::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    manager.beginChangeGesture (parameterId);
}

void SliderParameterBinding::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    manager.endChangeGesture (parameterId);
}
