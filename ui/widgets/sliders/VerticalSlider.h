#pragma once

#include "ui/attachments/SliderAttachment.h"
#include "ui/help/HelpEmitter.h"
#include "ui/labels/ControlAttachedLabelEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ParameterManager;

/** A gain fader: a bare thumb on an invisible vertical track. A drag over the track's height sweeps
    the whole range, with Shift held a third of it; pressing or releasing Shift mid-drag carries on
    from the current value. Its emitter publishes the caption (the identifier up to its first "_")
    or, while the pointer is on it, the value text.
*/
class VerticalSlider : public juce::Slider,
                       public ControlAttachedLabelEmitter,
                       public HelpEmitter
{
public:
    class VerticalSliderLnf : public juce::LookAndFeel_V4
    {
    public:
        static constexpr int thumbRadius = 15;

        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
        int getSliderThumbRadius (juce::Slider& slider) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    static constexpr float holdTimeMs = 500.0f;

    VerticalSlider (ParameterManager& manager, juce::String parameterId);
    ~VerticalSlider() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;
    void valueChanged() override;
    void enablementChanged() override;

    float getNormalSensitivity() const noexcept { return normalSensitivity; }
    float getFineSensitivity() const noexcept { return fineSensitivity; }
    bool isFineDragging() const noexcept { return fineDrag; }

    /** The caption: the identifier up to its first "_". */
    static juce::String captionFor (const juce::String& parameterId);

private:
    void useSensitivity();

    ParameterManager& manager;
    const juce::String parameterId;
    std::unique_ptr<SliderAttachment> attachment;
    VerticalSliderLnf lookAndFeel;
    bool fineDrag = false;
    float normalSensitivity = 200.0f;
    float fineSensitivity = 750.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalSlider)
};
