#include "editor/overlays/OverlayComponent.h"

#include <ZelvarAssets.h>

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

    // One image pixel to one screen pixel: no resampling is left to do.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (scaledArtwork, drawingArea, juce::RectanglePlacement::stretchToFit);
}
