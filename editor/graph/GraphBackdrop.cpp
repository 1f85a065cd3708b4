#include "editor/graph/GraphBackdrop.h"

#include <cmath>

namespace
{
/** Where the component's origin falls between two pixels of its window. */
juce::Point<float> pixelPhase (const juce::Component& owner)
{
    auto* peer = owner.getPeer();

    if (peer == nullptr)
        return {};

    const auto origin = peer->getComponent().getLocalPoint (&owner, juce::Point<float>()) * (float) peer->getPlatformScaleFactor();
    return { origin.x - std::floor (origin.x), origin.y - std::floor (origin.y) };
}
} // namespace

void GraphBackdrop::draw (juce::Graphics& g, const juce::Component& owner, const Painter& painter)
{
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();
    const auto newPhase = pixelPhase (owner);

    if (image.isNull() || size != bounds || scale != pixelScale || phase != newPhase)
    {
        size = bounds;
        scale = pixelScale;
        phase = newPhase;

        const auto width = (int) std::ceil ((float) bounds.getWidth() * pixelScale + phase.x) + 1;
        const auto height = (int) std::ceil ((float) bounds.getHeight() * pixelScale + phase.y) + 1;

        if (width <= 0 || height <= 0)
            return;

        image = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics cached (image);
        cached.addTransform (juce::AffineTransform::scale (pixelScale).translated (phase.x, phase.y));
        cached.reduceClipRegion (bounds);
        painter (cached);
        ++renderCount;
    }

    // Back through the inverse of the transform the image was drawn under: a whole-pixel shift.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::translation (-phase.x, -phase.y).scaled (1.0f / pixelScale));
}
