#include "editor/overlays/OverlayComponent.h"

#include "editor/overlays/FrameArtwork.h"

namespace
{
constexpr float layoutWidth = 1439.0f;
} // namespace

OverlayComponent::OverlayComponent()
    : available (FrameArtwork::isAvailable())
{
    // Decoded while the rest of the editor is built; the first paint takes it up.
    FrameArtwork::startDecoding();
    setInterceptsMouseClicks (false, false);
}

juce::Rectangle<float> OverlayComponent::getClearArea() const
{
    return available ? FrameArtwork::getClearArea() : juce::Rectangle<float>();
}

void OverlayComponent::resized()
{
    drawingArea = getLocalBounds().toFloat();
}

void OverlayComponent::paint (juce::Graphics& g)
{
    if (! available || drawingArea.isEmpty())
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (drawingArea.getWidth() * pixelScale);
    const auto height = juce::roundToInt (drawingArea.getHeight() * pixelScale);

    if (width <= 0 || height <= 0)
        return;

    if (scaledArtwork.getWidth() != width || scaledArtwork.getHeight() != height)
        scaledArtwork = FrameArtwork::getScaled (width, height);

    // The graph below repaints often; where the frame is clear there is nothing to draw.
    const auto scaleToView = drawingArea.getWidth() / layoutWidth;
    const auto clear = (getClearArea() * scaleToView).translated (drawingArea.getX(), drawingArea.getY()).reduced (1.0f);

    if (! clear.isEmpty())
    {
        g.excludeClipRegion (clear.getSmallestIntegerContainer().reduced (1));

        if (g.isClipEmpty())
            return;
    }

    // One image pixel to one screen pixel: no resampling is left to do.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (scaledArtwork, drawingArea, juce::RectanglePlacement::stretchToFit);
}
