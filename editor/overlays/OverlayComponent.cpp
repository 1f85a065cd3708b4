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
    if (artwork == nullptr)
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    artwork->drawWithin (g, drawingArea, juce::RectanglePlacement::fillDestination, 1.0f);
}
