/*
 * Builds a gain fader from juce::Slider, bound to its parameter through a SliderAttachment. A
 * nested look and feel draws only a thumb and insets the track. The track height found in resized
 * sets the drag sensitivity, which is applied at each press. A Shift change mid-drag restarts the
 * base drag at the new speed, and hover switches the emitter between caption and value text.
 */
#include "ui/widgets/sliders/VerticalSlider.h"

#include "processor/parameters/ParameterManager.h"
#include "ui/theme/Theme.h"

void VerticalSlider::VerticalSliderLnf::drawLinearSlider (juce::Graphics& g, int x, int, int width, int, float sliderPos, float,
                                                          float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The thumb, thumbRadius tall, is centred on sliderPos: with 15 it spans 7.5 pixels above and
    // below.
    const auto halfThumb = static_cast<float> (thumbRadius) / 2.0f;
    g.setColour (slider.findColour (0, false));
    g.fillRoundedRectangle (static_cast<float> (x), sliderPos - halfThumb, static_cast<float> (width),
                            static_cast<float> (thumbRadius), 5.0f);
}

int VerticalSlider::VerticalSliderLnf::getSliderThumbRadius (juce::Slider&)
{
    return thumbRadius;
}

juce::Slider::SliderLayout VerticalSlider::VerticalSliderLnf::getSliderLayout (juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();
    const auto c = static_cast<int> (static_cast<float> (thumbRadius) * -0.5f);   // -7: truncated toward zero

    juce::Slider::SliderLayout layout;
    // The track loses 7 pixels at top and bottom so the thumb stays inside the component at either
    // end. A 200-pixel-high slider gets a 186-pixel track, also narrowed by 2 at each side.
    layout.sliderBounds = { bounds.getX() + 2, bounds.getY() - c, juce::jmax (0, bounds.getWidth() - 4),
                            juce::jmax (0, bounds.getHeight() + 2 * c) };
    return layout;
}

juce::String VerticalSlider::captionFor (const juce::String& parameterId)
{
    // For "gain_low" this gives "gain"; without an underscore the whole identifier is the caption.
    const auto underscore = parameterId.indexOfIgnoreCase ("_");
    return underscore < 0 ? parameterId : parameterId.substring (0, underscore);
}

// The base reads parameterIdToUse before the member initialiser moves it away; this holds because
// bases are built before members.
VerticalSlider::VerticalSlider (ParameterManager& managerToUse, juce::String parameterIdToUse)
    : ControlAttachedLabelEmitter (captionFor (parameterIdToUse), holdTimeMs),
      manager (managerToUse),
      parameterId (std::move (parameterIdToUse))
{
    helpText = "Undefined";
    attachment = std::make_unique<SliderAttachment> (manager, parameterId, *this);

    setSliderStyle (juce::Slider::LinearVertical);
    setSliderSnapsToMousePosition (false);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setLookAndFeel (&lookAndFeel);

    // The owner sets the thumb colour; until then it is the faders' colour, not the look and feel's black.
    setColour (0, Theme::faderThumb);

    // The value text is there from the start: hovering before the first change shows the value,
    // not the caption a second time.
    valueChanged();
    // Sets the starting alpha, since JUCE calls this only when the enabled state changes.
    enablementChanged();
    stopShowingValue();
}

VerticalSlider::~VerticalSlider()
{
    // The attachment, which refers to this slider, goes first, and the look and feel is unset
    // before its member is destroyed.
    attachment.reset();
    setLookAndFeel (nullptr);
}

void VerticalSlider::mouseEnter (const juce::MouseEvent& event)
{
    juce::Slider::mouseEnter (event);

    if (isEnabled())
        startShowingValue();
}

void VerticalSlider::mouseExit (const juce::MouseEvent& event)
{
    juce::Slider::mouseExit (event);

    if (isEnabled())
        stopShowingValue();
}

void VerticalSlider::useSensitivity()
{
    // JUCE sweeps the full range over this many pixels of drag, so the fine value, three times
    // larger, moves a third as fast.
    setMouseDragSensitivity (static_cast<int> (fineDrag ? fineSensitivity : normalSensitivity));
}

void VerticalSlider::mouseDown (const juce::MouseEvent& event)
{
    fineDrag = event.mods.isShiftDown();
    useSensitivity();
    juce::Slider::mouseDown (event);
}

void VerticalSlider::mouseDrag (const juce::MouseEvent& event)
{
    if (event.mods.isShiftDown() != fineDrag)
    {
        // The drag starts again from here at the other speed, so the value does not jump.
        juce::Slider::mouseUp (event);
        fineDrag = event.mods.isShiftDown();
        useSensitivity();
        juce::Slider::mouseDown (event);
    }

    juce::Slider::mouseDrag (event);
}

void VerticalSlider::mouseUp (const juce::MouseEvent& event)
{
    // Cleared so isFineDragging reports false between drags.
    fineDrag = false;
    juce::Slider::mouseUp (event);
}

void VerticalSlider::resized()
{
    juce::Slider::resized();

    const auto layout = lookAndFeel.getSliderLayout (*this);
    // Taken from the same layout the look and feel gives, so one full drag matches the thumb's
    // travel, e.g. a 186-pixel track gives 186 and 558; it is used from the next press.
    normalSensitivity = static_cast<float> (layout.sliderBounds.getHeight());
    fineSensitivity = 3.0f * normalSensitivity;
}

void VerticalSlider::valueChanged()
{
    const auto& spec = manager.getParameterSpec (parameterId);
    setValueText (spec.valueToText (static_cast<float> (getValue())));
}

void VerticalSlider::enablementChanged()
{
    // Set here rather than in paint: an alpha change there would schedule another paint.
    setAlpha (isEnabled() ? 1.0f : 0.5f);
}
