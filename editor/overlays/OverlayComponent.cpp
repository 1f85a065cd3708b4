#include "editor/overlays/OverlayComponent.h"

#include "editor/overlays/FrameArtwork.h"

#include <cmath>

namespace
{
constexpr float layoutWidth = 1439.0f;

// How far the artwork's scale may differ from one image pixel per screen pixel for the renderer to
// copy it pixel for pixel (it allows 0.002): the pieces then land where the whole image's pixels do.
constexpr float onePixelTolerance = 0.001f;

// The frame is cut into pieces of at most this many rows: a repaint of a few rows beside the
// graph then prepares only the pieces it reaches, not the whole height of the frame's side.
constexpr int pieceRows = 32;

bool isBlank (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area)
{
    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto* line = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y)) + area.getX();

        for (auto x = 0; x < area.getWidth(); ++x)
            if (line[x] != 0)
                return false;
    }

    return true;
}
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
    {
        scaledArtwork = FrameArtwork::getScaled (width, height);
        findPieces();
    }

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
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (scaledArtwork.getBounds().toFloat(), drawingArea);
    const auto onePixelEach = std::abs (placement.mat00 * pixelScale - 1.0f) < onePixelTolerance
                           && std::abs (placement.mat11 * pixelScale - 1.0f) < onePixelTolerance;

    if (pieces.empty() || ! onePixelEach)
    {
        g.drawImageTransformed (scaledArtwork, placement);
        return;
    }

    // Each piece is moved by its offset in screen pixels, so that it is copied to the very pixels
    // the whole image would put it on.
    for (const auto& piece : pieces)
    {
        const auto offset = piece.area.getPosition().toFloat() / pixelScale;
        const auto covered = juce::Rectangle<float> ((float) piece.area.getWidth(), (float) piece.area.getHeight()) / pixelScale
                             + offset + juce::Point<float> (placement.getTranslationX(), placement.getTranslationY());

        if (g.clipRegionIntersects (covered.getSmallestIntegerContainer().expanded (1)))
            g.drawImageTransformed (piece.image, placement.translated (offset));
    }
}

void OverlayComponent::findPieces()
{
    pieces.clear();

    if (! scaledArtwork.isValid() || scaledArtwork.getFormat() != juce::Image::ARGB)
        return;

    const auto bounds = scaledArtwork.getBounds();
    const juce::Image::BitmapData pixels (scaledArtwork, juce::Image::BitmapData::readOnly);

    // The blank middle: the clear area in the image's pixels, clear of what resampling spreads
    // over its edges, then grown while the next row or column is blank too.
    auto blank = (getClearArea() * ((float) bounds.getWidth() / layoutWidth)).getSmallestIntegerContainer().reduced (2).getIntersection (bounds);

    if (blank.isEmpty() || ! isBlank (pixels, blank))
        return;

    while (blank.getX() > 0 && isBlank (pixels, blank.withWidth (1).translated (-1, 0)))
        blank.setLeft (blank.getX() - 1);

    while (blank.getRight() < bounds.getRight() && isBlank (pixels, blank.withX (blank.getRight()).withWidth (1)))
        blank.setRight (blank.getRight() + 1);

    while (blank.getY() > 0 && isBlank (pixels, blank.withHeight (1).translated (0, -1)))
        blank.setTop (blank.getY() - 1);

    while (blank.getBottom() < bounds.getBottom() && isBlank (pixels, blank.withY (blank.getBottom()).withHeight (1)))
        blank.setBottom (blank.getBottom() + 1);

    const int columns[] = { 0, blank.getX(), blank.getRight(), bounds.getWidth() };
    const int rows[] = { 0, blank.getY(), blank.getBottom(), bounds.getHeight() };

    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != 1 || column != 1)
                for (auto top = rows[row]; top < rows[row + 1]; top += pieceRows)
                {
                    const auto piece = juce::Rectangle<int>::leftTopRightBottom (columns[column], top, columns[column + 1], juce::jmin (top + pieceRows, rows[row + 1]));

                    if (! piece.isEmpty())
                        pieces.push_back ({ piece, scaledArtwork.getClippedImage (piece) });
                }
}
