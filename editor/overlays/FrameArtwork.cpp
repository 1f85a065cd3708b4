#include "editor/overlays/FrameArtwork.h"

#include "editor/overlays/PngDecoder.h"

#include <ZelvarAssets.h>

#include <cstring>
#include <functional>
#include <future>
#include <vector>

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

namespace FrameArtwork
{
namespace
{
struct Decoded
{
    juce::Image artwork;
    juce::Rectangle<float> clearArea;
    juce::Image scaled;
};

const void* resource (int& size)
{
    return ZelvarAssets::getNamedResource ("frame_png", size);
}

/** The rows [top, bottom) of the whole artwork at width x height, drawn into an image of just
    those rows: with the transform of the whole picture moved up by top, clipped to the image,
    each of their pixels comes out as one drawing of the whole would make it. */
void drawRows (const juce::Image& image, juce::Image& into, int width, int height, int top)
{
    juce::Graphics g (into);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOrigin (0, -top);
    g.drawImage (image, juce::Rectangle<int> (width, height).toFloat(), juce::RectanglePlacement::fillDestination);
}

/** Any thread: the software renderer draws into images of its own with no shared state. The
    first frame waits for this, so bands of rows are drawn side by side, each on a thread of its
    own into an image of its own (an image's change notifications are not for several threads at
    once), and copied into one. */
juce::Image resample (const juce::Image& image, int width, int height)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return {};

    constexpr int bandCount = 4;
    const auto bandTop = [height] (int band) { return height * band / bandCount; };

    juce::Image scaled (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    std::vector<juce::Image> bands;
    std::vector<std::future<void>> drawings;

    for (int band = 1; band < bandCount; ++band)
        bands.emplace_back (juce::Image::ARGB, width, juce::jmax (1, bandTop (band + 1) - bandTop (band)), true, juce::SoftwareImageType());

    for (int band = 1; band < bandCount; ++band)
        drawings.push_back (std::async (std::launch::async, drawRows, std::cref (image), std::ref (bands[(size_t) band - 1]),
                                        width, height, bandTop (band)));

    {
        // The first band draws straight into the result, whose other rows the copies below fill.
        juce::Graphics g (scaled);
        g.reduceClipRegion (0, 0, width, bandTop (1));
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, scaled.getBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    }

    for (auto& drawing : drawings)
        drawing.get();

    const juce::Image::BitmapData into (scaled, juce::Image::BitmapData::readWrite);

    for (int band = 1; band < bandCount; ++band)
    {
        const juce::Image::BitmapData from (bands[(size_t) band - 1], juce::Image::BitmapData::readOnly);

        for (auto y = bandTop (band); y < bandTop (band + 1); ++y)
            std::memcpy (into.getLinePointer (y), from.getLinePointer (y - bandTop (band)), (size_t) width * (size_t) into.pixelStride);
    }

    return scaled;
}

/** Any thread: the decoder keeps no shared state. */
Decoded decode (juce::Point<int> firstSize)
{
    Decoded decoded;
    int size = 0;

    if (const auto* data = resource (size); data != nullptr && size > 0)
        decoded.artwork = PngDecoder::decode (data, static_cast<size_t> (size));

    if (decoded.artwork.isValid())
    {
        decoded.clearArea = findClearArea (decoded.artwork);
        decoded.scaled = resample (decoded.artwork, firstSize.x, firstSize.y);
    }

    return decoded;
}

/** The artwork of every editor, made with JUCE and deleted at its shutdown: its images are JUCE's,
    and a plug-in loaded again after its last instance decodes them anew with the new JUCE. */
struct Shared : public juce::DeletedAtShutdown
{
    // A decode under way is waited for: it makes JUCE images.
    ~Shared() override
    {
        if (decoding.valid())
            decoding.wait();

        clearSingletonInstance();
    }

    std::future<Decoded> decoding;
    bool known = false;
    juce::Rectangle<float> clearArea;
    // The full-size artwork, 2878 x 2044 pixels (23.5 MB), kept from the first editor until JUCE
    // shuts down: a new window size resamples it at once, however long the editor sat idle.
    juce::Image artwork;
    juce::Image scaled;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Shared)
};

JUCE_IMPLEMENT_SINGLETON (Shared)

Shared& shared()
{
    return *Shared::getInstance();
}

Shared& known()
{
    auto& state = shared();

    if (! state.known)
    {
        startDecoding();
        auto decoded = state.decoding.get();
        state.known = true;
        state.clearArea = decoded.clearArea;
        state.artwork = std::move (decoded.artwork);
        state.scaled = std::move (decoded.scaled);
    }

    return state;
}
} // namespace

void startDecoding (juce::Point<int> firstSize)
{
    auto& state = shared();

    if (! state.known && ! state.decoding.valid())
        state.decoding = std::async (std::launch::async, decode, firstSize);
}

bool isAvailable()
{
    int size = 0;
    return resource (size) != nullptr && size > 0;
}

juce::Rectangle<float> getClearArea()
{
    return known().clearArea;
}

juce::Image getScaled (int width, int height)
{
    auto& state = known();

    if (state.scaled.isValid() && state.scaled.getWidth() == width && state.scaled.getHeight() == height)
        return state.scaled;

    const auto scaled = resample (state.artwork, width, height);

    if (scaled.isValid())
        state.scaled = scaled;

    return scaled;
}
} // namespace FrameArtwork
