#include "editor/knobs/RotarySlider.h"

#include "ui/theme/Theme.h"

RotarySlider::RotarySlider (ParameterManager& managerToUse, const ParameterSpec& specToUse, bool small, bool fromTop)
    : manager (managerToUse),
      spec (specToUse),
      lookAndFeel (small, fromTop),
      smallStyle (small),
      arcFromTop (fromTop)
{
    helpText = "Undefined";

    if (spec.id.isNotEmpty())
        attachment = std::make_unique<SliderAttachment> (manager, spec.id, *this);

    // A double-click on a knob never resets it.
    setDoubleClickReturnValue (false, 0.0);

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setRotaryParameters (startAngle, endAngle, true);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setLookAndFeel (&lookAndFeel);
    setBufferedToImage (true);
}

RotarySlider::~RotarySlider()
{
    setLookAndFeel (nullptr);
}

RotarySlider::RotarySliderLnf::RotarySliderLnf (bool small, bool fromTop) noexcept
    : smallStyle (small),
      arcFromTop (fromTop)
{
}

void RotarySlider::RotarySliderLnf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPosition, float rotaryStart, float rotaryEnd,
                                                      juce::Slider& slider)
{
    const auto alpha = slider.isEnabled() ? 1.0f : 0.5f;
    const auto w = static_cast<float> (juce::jmax (width - 2, 0));
    const auto h = static_cast<float> (juce::jmax (height - 2, 0));
    const auto left = static_cast<float> (x + 1);
    const auto top = static_cast<float> (y + 1);
    const auto size = juce::jmin (w, h);

    const auto thickness = smallStyle ? 7.0f : 6.0f;
    const auto radius = juce::jmax (size / 2.0f - thickness / 2.0f, 1.5f);
    const auto centreX = left + w / 2.0f;
    const auto centreY = top + h / 2.0f;
    const auto angle = rotaryStart + sliderPosition * (rotaryEnd - rotaryStart);

    const auto inset = smallStyle ? 4.0f : 5.0f;
    g.setColour (Theme::knobBody.withMultipliedAlpha (alpha));
    g.fillEllipse (left + inset, top + inset, juce::jmax (w - 2.0f * inset, 0.0f), juce::jmax (h - 2.0f * inset, 0.0f));

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::square);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStart, rotaryEnd, true);
    g.setColour (Theme::knobTrack.withMultipliedAlpha (alpha));
    g.strokePath (track, stroke);

    // The gain knob's arc grows from 0 dB at the top, clockwise for boosts and back for cuts.
    const auto valueStart = arcFromTop ? juce::MathConstants<float>::twoPi : rotaryStart;

    if (! juce::approximatelyEqual (valueStart, angle))
    {
        juce::Path value;
        value.addCentredArc (centreX, centreY, radius, radius, 0.0f, valueStart, angle, true);
        g.setColour (Theme::knobValue.withMultipliedAlpha (alpha));
        g.strokePath (value, stroke);
    }
}
