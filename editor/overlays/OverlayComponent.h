#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's frame: opaque artwork over the whole view with the product logo in the top left
    and a soft-edged transparent window over the EQ graph. It lets every click through.
*/
class OverlayComponent : public juce::Component
{
public:
    OverlayComponent();

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool hasArtwork() const noexcept { return available; }

    /** The part of the view where the artwork is wholly transparent (in its own coordinates at the
        1439 x 1022 layout): the inside of the graph window, which the frame never draws over.
    */
    juce::Rectangle<float> getClearArea() const;

private:
    bool available = false;
    juce::Rectangle<float> drawingArea;

    // The artwork resampled to the pixels it covers on screen. Every repaint of the graph below
    // redraws the frame over it, and a high-quality resample of the full artwork there on every
    // frame would cost more than everything else the editor draws.
    juce::Image scaledArtwork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
