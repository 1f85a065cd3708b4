#pragma once

#include "ui/labels/ControlAttachedLabelEmitter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the caption or value text of a control's emitter. The emitter must outlive the label. */
class SliderAttachedLabel : public juce::Component,
                            private ControlAttachedLabelEmitter::Listener
{
public:
    explicit SliderAttachedLabel (ControlAttachedLabelEmitter& emitterToShow);
    ~SliderAttachedLabel() override;

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;

private:
    static constexpr float fontHeight = 16.0f;

    ControlAttachedLabelEmitter& emitter;
    juce::String text;

    void labelTextChanged (const juce::String& newText) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachedLabel)
};
