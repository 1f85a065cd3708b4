#include "editor/overlays/FrameArtwork.h"

#include <ZelvarAssets.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{
const void* artworkData (int& size)
{
    return ZelvarAssets::getNamedResource ("frame_png", size);
}

/** The artwork as the editor drew it with JUCE's loader: decoded by it, resampled in high quality. */
juce::Image resampledFromJucesLoader (int width, int height)
{
    int size = 0;
    const auto* data = artworkData (size);
    const auto artwork = juce::ImageFileFormat::loadFrom (data, size_t (size));
    juce::Image scaled (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (scaled);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (artwork, scaled.getBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    return scaled;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return -1;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += std::memcmp (first.getPixelPointer (x, y), second.getPixelPointer (x, y), 4) != 0 ? 1 : 0;

    return differing;
}
} // namespace

TEST (FrameArtwork, LooksAtEverySizeExactlyAsResampledFromJucesLoader)
{
    // The smallest and largest scales, a few between, a host's odd size, and the artwork's own.
    const juce::Point<int> sizes[] { { 719, 511 }, { 1151, 817 }, { 1439, 1022 }, { 1798, 1277 }, { 1000, 1000 }, { 2878, 2044 } };

    for (const auto& size : sizes)
    {
        const auto ours = FrameArtwork::getScaled (size.x, size.y);
        ASSERT_TRUE (ours.isValid()) << size.toString();
        EXPECT_EQ (differingPixels (ours, resampledFromJucesLoader (size.x, size.y)), 0) << size.toString();
    }
}

TEST (FrameArtwork, NewSizeAfterJucesImageCacheLetGoDecodesNothing)
{
    ASSERT_TRUE (FrameArtwork::getScaled (1200, 852).isValid());

    // What the cache's timer does with an image nobody holds once it has sat unused for 5 s.
    juce::ImageCache::releaseUnusedImages();
    const auto scaled = FrameArtwork::getScaled (1300, 923);
    ASSERT_TRUE (scaled.isValid());
    EXPECT_EQ (differingPixels (scaled, resampledFromJucesLoader (1300, 923)), 0);

    // JUCE's loader, called through the cache, would have put the decoded artwork back there.
    int size = 0;
    const auto* data = artworkData (size);
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isNull())
        << "the artwork was decoded again for a new size";
}
