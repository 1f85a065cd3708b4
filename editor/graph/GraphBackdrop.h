#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The graph's layers that only change with its size: the background, the grid and its labels.
    They are drawn once into an image of the pixels they cover on screen (the view's scale and
    where its origin falls between two pixels included), and every later frame copies that image
    one pixel to one pixel, so a cached frame looks exactly like one drawn afresh.
*/
class GraphBackdrop
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** Draws the layers through painter (in the component's coordinates) into g: from the cache
        while the size, the scale and the pixel phase are those it was drawn at. */
    void draw (juce::Graphics& g, const juce::Component& owner, const Painter& painter);

    /** Drops the image: the next draw paints the layers again. */
    void invalidate() noexcept   { image = {}; }

    /** How often the layers were painted into the cache (tests). */
    int getRenderCount() const noexcept   { return renderCount; }

private:
    juce::Image image;
    juce::Rectangle<int> size;
    float scale = 0.0f;
    juce::Point<float> phase;
    int renderCount = 0;
};
