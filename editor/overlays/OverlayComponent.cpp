#include "editor/overlays/OverlayComponent.h"

#include <ZelvarAssets.h>

namespace
{
constexpr float layoutWidth = 1439.0f;

/** The transparent rectangle around the artwork's centre, found along its middle row and column
    and shrunk by a pixel, in layout coordinates. */
juce::Rectangle<float> findClearArea (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto centreX = image.getWidth() / 2;
    const auto centreY = image.getHeight() / 2;
    const auto clear = [&pixels] (int x, int y) { return pixels.getPixelColour (x, y).getAlpha() == 0; };

    if (! clear (centreX, centreY))
        return {};

    auto left = centreX, right = centreX, top = centreY, bottom = centreY;
    while (left > 0 && clear (left - 1, centreY)) --left;
    while (right < image.getWidth() - 1 && clear (right + 1, centreY)) ++right;
    while (top > 0 && clear (centreX, top - 1)) --top;
    while (bottom < image.getHeight() - 1 && clear (centreX, bottom + 1)) ++bottom;

    // A rectangle is only clear if its edges are: shrink it until they are.
    const auto edgesClear = [&] ()
    {
        for (auto x = left; x <= right; ++x)
            if (! clear (x, top) || ! clear (x, bottom))
                return false;

        for (auto y = top; y <= bottom; ++y)
            if (! clear (left, y) || ! clear (right, y))
                return false;

        return true;
    };

    while (left < right && top < bottom && ! edgesClear())
    {
        ++left;
        --right;
        ++top;
        --bottom;
    }

    if (left >= right || top >= bottom)
        return {};

    const auto toLayout = layoutWidth / static_cast<float> (image.getWidth());
    return juce::Rectangle<float>::leftTopRightBottom (static_cast<float> (left), static_cast<float> (top),
                                                        static_cast<float> (right + 1), static_cast<float> (bottom + 1))
               .reduced (1.0f)
               * toLayout;
}
} // namespace

OverlayComponent::OverlayComponent()
{
    // The frame is drawn at twice the layout size, so it stays sharp up to the largest scale.
    int size = 0;

    if (const auto* data = ZelvarAssets::getNamedResource ("frame_png", size); data != nullptr && size > 0)
    {
        const auto image = juce::ImageCache::getFromMemory (data, size);

        if (image.isValid())
        {
            auto drawable = std::make_unique<juce::DrawableImage>();
            drawable->setImage (image);
            artwork = std::move (drawable);
            clearArea = findClearArea (image);
        }
    }

    setInterceptsMouseClicks (false, false);
}

void OverlayComponent::resized()
{
    drawingArea = getLocalBounds().toFloat();
}

void OverlayComponent::paint (juce::Graphics& g)
{
    if (artwork == nullptr || drawingArea.isEmpty())
        return;

    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt (drawingArea.getWidth() * pixelScale);
    const auto height = juce::roundToInt (drawingArea.getHeight() * pixelScale);

    if (width <= 0 || height <= 0)
        return;

    if (scaledArtwork.getWidth() != width || scaledArtwork.getHeight() != height)
    {
        scaledArtwork = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics scaled (scaledArtwork);
        scaled.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        artwork->drawWithin (scaled, scaledArtwork.getBounds().toFloat(), juce::RectanglePlacement::fillDestination, 1.0f);
    }

    // The graph below repaints often; where the frame is clear there is nothing to draw.
    const auto scaleToView = drawingArea.getWidth() / layoutWidth;
    const auto clear = (clearArea * scaleToView).translated (drawingArea.getX(), drawingArea.getY()).reduced (1.0f);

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
