#include "ui/attachments/SliderAttachment.h"

namespace
{
/** One of the parameter's own mappings (skew or a custom log mapping), taken over the slider's
    current ends, as the slider's range calls it. */
template <typename Mapping>
auto overSliderEnds (juce::NormalisableRange<float> range, Mapping mapping)
{
    return [range, mapping] (double start, double end, double value) mutable
    {
        range.start = static_cast<float> (start);
        range.end = static_cast<float> (end);
        return static_cast<double> (mapping (range, static_cast<float> (value)));
    };
}

juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();

    juce::NormalisableRange<double> sliderRange (
        range.start, range.end,
        overSliderEnds (range, [] (const auto& r, float proportion) { return r.convertFrom0to1 (proportion); }),
        overSliderEnds (range, [] (const auto& r, float value) { return r.convertTo0to1 (value); }),
        overSliderEnds (range, [] (const auto& r, float value) { return r.snapToLegalValue (value); }));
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
