#pragma once

#include "ui/widgets/buttons/LabelButton.h"
#include "ui/widgets/buttons/ResizeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvarEQAudioProcessor;

/** The scale lock panel of one band: the "in scale" and "flip harmonics" switches, the padlock
    title, and the button that switches the panel between its expanded and compact forms.

    The owner keeps the six panels in one form: every panel's onResize reaches setCompact of
    all six. The panel grows and shrinks at its top edge, so its buttons keep their distance
    from the bottom.
*/
class ScaleLockComponent : public juce::Component
{
public:
    ScaleLockComponent (ZelvarEQAudioProcessor& processor, int band);
    ~ScaleLockComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Moves the panel to its compact or expanded bounds in the main view: animated over 250 ms
        while it is visible, at once while it is hidden. Asking for the form it already has or
        is moving to changes nothing.
    */
    void setCompact (bool compact);
    bool isCompact() const noexcept { return resizeButton.getToggleState(); }

    /** Called with the resize button's state (on = compact) whenever that button changes state,
        hover and press included.
    */
    void setOnResize (std::function<void (bool compact)> callback);

    LabelButton& getInScaleButton() noexcept { return inScaleButton; }
    LabelButton& getFlipButton() noexcept { return flipButton; }
    ResizeButton& getResizeButton() noexcept { return resizeButton; }

    /** Bounds in the main view's 1439 x 1022 layout. */
    static inline const juce::Rectangle<int> expandedBounds { 194, 320, 289, 92 };
    static inline const juce::Rectangle<int> compactBounds { 194, 359, 289, 53 };
    static constexpr int animationMs = 250;

private:
    ZelvarEQAudioProcessor& processor;
    int band;
    LabelButton inScaleButton;
    LabelButton flipButton;
    juce::ComponentAnimator& animator;
    ResizeButton resizeButton;
    juce::Rectangle<int> targetBounds { expandedBounds };
    std::unique_ptr<juce::Drawable> titleGraphic;
    std::function<void (bool)> onResize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleLockComponent)
};
