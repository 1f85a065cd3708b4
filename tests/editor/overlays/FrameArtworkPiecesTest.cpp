#include "editor/overlays/FrameArtwork.h"
#include "editor/overlays/OverlayComponent.h"

#include <gtest/gtest.h>

// The frame is drawn piece by piece around its blank middle; what reaches the screen must be what
// one draw of the whole resampled artwork, with the clear area cut out of the clip, puts there.

namespace
{
constexpr int layoutWidth = 1439;
constexpr int layoutHeight = 1022;

/** A screen with something under the frame at every pixel, so any extra or missing blend shows. */
juce::Image patternedScreen (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Random random (17);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                       (juce::uint8) random.nextInt (256), (juce::uint8) 255));

    return image;
}

/** The frame drawn as one image, as the view drew it before it was split into pieces. */
void paintWholeFrame (OverlayComponent& overlay, juce::Graphics& g)
{
    const auto area = overlay.getLocalBounds().toFloat();
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto scaled = FrameArtwork::getScaled (juce::roundToInt (area.getWidth() * pixelScale), juce::roundToInt (area.getHeight() * pixelScale));
    const auto clear = (overlay.getClearArea() * (area.getWidth() / (float) layoutWidth)).reduced (1.0f);

    g.excludeClipRegion (clear.getSmallestIntegerContainer().reduced (1));

    if (g.isClipEmpty())
        return;

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (scaled, area, juce::RectanglePlacement::stretchToFit);
}

struct Case
{
    const char* name;
    float scale;
    juce::Point<float> origin;       // where the view's corner falls on the screen
    std::vector<juce::Rectangle<int>> repainted;   // in the view's coordinates; empty: everything
    bool reachesTheFrame = true;
};

int countDifferences (const juce::Image& a, const juce::Image& b, juce::Point<int>& firstDifference)
{
    int differences = 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y).getARGB() != pb.getPixelColour (x, y).getARGB() && differences++ == 0)
                firstDifference = { x, y };

    return differences;
}
} // namespace

TEST (FrameArtwork, PiecesDrawExactlyWhatTheWholeImageDrew)
{
    OverlayComponent overlay;
    overlay.setSize (layoutWidth, layoutHeight);
    ASSERT_TRUE (overlay.hasArtwork());

    // Strips an analyser repaints (reaching under the frame's sides and bottom), a meter beside the
    // graph, and a whole repaint; at the scale a new window opens at here, at 1 and at other sizes.
    const std::vector<juce::Rectangle<int>> analyserFrame { { 68, 600, 120, 380 }, { 188, 560, 700, 90 }, { 888, 590, 480, 60 }, { 1360, 580, 26, 400 }, { 30, 190, 24, 790 } };
    const Case cases[] = {
        { "whole view at 1", 1.0f, {}, {} },
        { "analyser strips at 1", 1.0f, {}, analyserFrame },
        { "whole view at the opening scale", 0.845564f, {}, {} },
        { "analyser strips at the opening scale", 0.845564f, {}, analyserFrame },
        { "analyser strips off the pixel grid", 0.845564f, { 0.3f, 0.7f }, analyserFrame },
        { "analyser strips, small", 0.6f, { 3.0f, 1.0f }, analyserFrame },
        { "analyser strips, large", 1.37f, {}, analyserFrame },
        { "a strip inside the graph window only", 1.0f, {}, { { 300, 400, 200, 100 } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto width = (int) std::ceil ((float) layoutWidth * c.scale + c.origin.x) + 1;
        const auto height = (int) std::ceil ((float) layoutHeight * c.scale + c.origin.y) + 1;
        const auto screen = patternedScreen (width, height);

        const auto draw = [&] (bool whole)
        {
            auto image = screen.createCopy();
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale).translated (c.origin));

            if (! c.repainted.empty())
            {
                juce::RectangleList<int> region;

                for (const auto& area : c.repainted)
                    region.add (area);

                g.reduceClipRegion (region);
            }

            if (whole)
                paintWholeFrame (overlay, g);
            else
                overlay.paint (g);

            return image;
        };

        const auto before = draw (true);
        const auto after = draw (false);

        EXPECT_GE (overlay.getNumPieces(), 8) << "the frame is drawn in pieces around its blank middle";

        // The frame drew something here, so the comparison means something.
        juce::Point<int> first;
        EXPECT_EQ (countDifferences (before, screen, first) > 0, c.reachesTheFrame);

        const auto differences = countDifferences (before, after, first);
        EXPECT_EQ (differences, 0) << "first at " << first.toString() << ": " << before.getPixelAt (first.x, first.y).toString()
                                   << " drawn whole, " << after.getPixelAt (first.x, first.y).toString() << " in pieces";

        // Nothing of the blank middle is drawn: inside the graph window the screen stays as it was.
        const auto middle = (overlay.getClearArea().reduced (4.0f) * c.scale + c.origin).getSmallestIntegerContainer();
        juce::Point<int> inside;
        EXPECT_EQ (countDifferences (after.getClippedImage (middle), screen.getClippedImage (middle), inside), 0);
    }
}
