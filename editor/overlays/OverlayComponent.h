#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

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

    /** How many pieces the frame is drawn in: none until it is first drawn, or while its artwork
        has no blank middle (tests). */
    int getNumPieces() const noexcept { return (int) pieces.size(); }

private:
    bool available = false;
    juce::Rectangle<float> drawingArea;

    /** Splits the resampled artwork into the pieces around its blank middle (every pixel there is
        zero, so drawing it changes nothing). */
    void findPieces();

    // The artwork resampled to the pixels it covers on screen. Every repaint of the graph below
    // redraws the frame over it, and a high-quality resample of the full artwork there on every
    // frame would cost more than everything else the editor draws.
    juce::Image scaledArtwork;

    // The parts of scaledArtwork around its blank middle, in its pixels, in bands of rows, each
    // drawn on its own. The software renderer prepares a whole image's area against the clip region before it
    // draws: for the full artwork that is most of the window, on every frame the analyser below
    // repaints a strip that reaches under the frame. Empty while the artwork has no blank middle.
    struct Piece
    {
        juce::Rectangle<int> area;
        juce::Image image;
    };

    std::vector<Piece> pieces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
