#pragma once

#include "processor/parameters/ParameterManager.h"
#include "processor/parameters/ParameterSpec.h"
#include "ui/attachments/SliderAttachment.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A rotary knob bound to one band parameter: a filled disc with a background arc and a value
    arc, sweeping 270 degrees clockwise through the top. It is buffered to an image, so it is
    redrawn only when its value, size or enabled state changes.
*/
class RotarySlider : public juce::Slider,
                     public HelpEmitter
{
public:
    /** smallStyle: the thicker arc and smaller inset of the 50-pixel dynamics knobs.
        arcFromTop: the value arc starts at the top centre (the gain knob).
    */
    RotarySlider (ParameterManager& manager, const ParameterSpec& spec, bool smallStyle, bool arcFromTop);
    ~RotarySlider() override;

    class RotarySliderLnf : public juce::LookAndFeel_V4
    {
    public:
        RotarySliderLnf (bool smallStyle, bool arcFromTop) noexcept;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                               float startAngle, float endAngle, juce::Slider& slider) override;

    private:
        bool smallStyle, arcFromTop;
    };

    static constexpr float startAngle = 3.926991f;
    static constexpr float endAngle = 8.63938f;

    const ParameterSpec& getSpec() const noexcept { return spec; }

protected:
    ParameterManager& manager;

private:
    const ParameterSpec& spec;
    std::unique_ptr<SliderAttachment> attachment;
    RotarySliderLnf lookAndFeel;
    bool smallStyle, arcFromTop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySlider)
};
