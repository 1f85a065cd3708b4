#include "ui/attachments/SliderAttachment.h"

namespace
{
juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
{
    auto range = parameter.getNormalisableRange();

    // The parameter's own mapping (skew or a custom log mapping), over the slider's current ends.
    auto from0To1 = [range] (double start, double end, double proportion) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (range.convertFrom0to1 (static_cast<float> (proportion)));
    };

    auto to0To1 = [range] (double start, double end, double value) mutable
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

    juce::NormalisableRange<double> sliderRange (range.start, range.end, std::move (from0To1), std::move (to0To1), std::move (snap));
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}
} // namespace

SliderAttachment::SliderAttachment (ParameterManager& managerToUse, const juce::String& id, juce::Slider& sliderToUse)
    : manager (managerToUse),
      slider (sliderToUse),
      parameterId (id),
      attachment (managerToUse, id, [this] (float newValue)
      {
          const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
          slider.setValue (newValue, juce::sendNotificationSync);
      })
{
    auto* parameter = manager.getParameter (parameterId);
    jassert (parameter != nullptr);

    if (parameter != nullptr)
    {
        slider.valueFromTextFunction = [parameter] (const juce::String& text)
        {
            return static_cast<double> (parameter->convertFrom0to1 (parameter->getValueForText (text)));
        };

        slider.textFromValueFunction = [parameter] (double value)
        {
            return parameter->getText (parameter->convertTo0to1 (static_cast<float> (value)), 0);
        };

        slider.setNormalisableRange (sliderRangeFor (*parameter));
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    attachment.parameterChanged (parameterId, attachment.getValue());
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);

    if (dragging)
        manager.endChangeGesture (parameterId);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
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

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    manager.beginChangeGesture (parameterId);
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    manager.endChangeGesture (parameterId);
}
