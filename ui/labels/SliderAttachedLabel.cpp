#include "ui/labels/SliderAttachedLabel.h"

#include "ui/theme/Theme.h"

SliderAttachedLabel::SliderAttachedLabel (ControlAttachedLabelEmitter& emitterToShow) : emitter (emitterToShow)
{
    emitter.addListener (this);
}

SliderAttachedLabel::~SliderAttachedLabel()
{
    emitter.removeListener (this);
}

void SliderAttachedLabel::labelTextChanged (const juce::String& newText)
{
    // The emitter also reports the text it already shows (a hold running out): no new frame.
    if (text == newText)
        return;

    text = newText;
    repaint();
}

void SliderAttachedLabel::paint (juce::Graphics& g)
{
    g.setColour (Theme::sliderLabelText.withAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (Theme::fontRegular.withPointHeight (fontHeight));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
