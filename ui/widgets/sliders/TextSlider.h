#pragma once

#include "processor/parameters/ParameterSpec.h"
#include "ui/attachments/SliderAttachment.h"
#include "ui/help/HelpEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ParameterManager;

/** A parameter's value as text in a pill: dragged up and down to change it, double-clicked to
    type a number, Alt-clicked to reset it.

    | style | value font         | dims at its default | used for                             |
    |-------|--------------------|---------------------|--------------------------------------|
    | 0     | bold, 22 points    | yes                 | the main view's mono and stereo      |
    | 1     | regular, 18 points | no                  | band panel: frequency, gain, ...     |
    | 2     | regular, 16 points | no                  | band panel: threshold and ratio      |
*/
class TextSlider : public juce::Slider,
                   public HelpEmitter
{
public:
    /** The pill: no thumb, no track. */
    class TextSliderLnf : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    };

    static constexpr int mainViewStyle = 0;
    static constexpr int bandStyle = 1;
    static constexpr int dynamicsStyle = 2;

    TextSlider (ParameterManager& manager, const ParameterSpec& spec, int style);
    ~TextSlider() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void resized() override;

    juce::Label& getValueLabel() noexcept { return valueLabel; }
    int getStyle() const noexcept { return style; }

    static juce::Font fontForStyle (int style);

private:
    void showValue();
    void applyTypedText();
    void fitEditorText();

    ParameterManager& manager;
    const ParameterSpec& spec;
    std::unique_ptr<SliderAttachment> attachment;
    TextSliderLnf lookAndFeel;
    const int style;
    juce::Label valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextSlider)
};
