#include <ZelvarAssets.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace
{
constexpr int layoutWidth = 1439;
constexpr int layoutHeight = 1022;
const juce::Rectangle<int> graphWindow { 68, 208, 1318, 764 };
const juce::Rectangle<int> logoPlace { 72, 38, 300, 50 };

struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

Resource findResource (const char* name)
{
    Resource resource;
    resource.data = ZelvarAssets::getNamedResource (name, resource.size);
    return resource;
}

std::unique_ptr<juce::Drawable> parseDrawable (const Resource& resource)
{
    return juce::Drawable::createFromImageData (resource.data, (size_t) resource.size);
}

juce::Image decodeImage (const Resource& resource)
{
    return juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
}

/** Every visible pixel of the drawable, drawn 4 times larger, in the one colour it was given. */
struct Coverage
{
    int inked = 0;
    int offColour = 0;
    int total = 0;
};

Coverage measureCoverage (const juce::Drawable& drawable, juce::Colour probe)
{
    const auto bounds = drawable.getDrawableBounds();
    juce::Image image (juce::Image::ARGB, juce::roundToInt (bounds.getWidth() * 4.0f),
                       juce::roundToInt (bounds.getHeight() * 4.0f), true);

    {
        juce::Graphics g (image);
        drawable.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::fillDestination, 1.0f);
    }

    Coverage coverage;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            ++coverage.total;

            if (pixel.getAlpha() == 0)
                continue;

            ++coverage.inked;

            // Only well-covered pixels: the colour of faint edge pixels is rounded away by the
            // premultiplied storage.
            if (pixel.getAlpha() >= 96)
            {
                const auto distance = std::abs (pixel.getRed() - probe.getRed())
                                    + std::abs (pixel.getGreen() - probe.getGreen())
                                    + std::abs (pixel.getBlue() - probe.getBlue());
                if (distance > 12)
                    ++coverage.offColour;
            }
        }
    }

    return coverage;
}

const juce::Colour black (0xFF000000), white (0xFFFFFFFF), shapeGrey (0xFFA5A8AF);
const juce::Colour resizeGrey (0xFF696C73), titleCyan (0xFF20EEEF);

/** Each icon's size and the one colour of its artwork, which the widgets replace when drawing. */
struct Icon { const char* name; float width; float height; juce::Colour colour; };
const Icon icons[] {
    { "power_svg", 18, 17, black },
    { "help_svg", 15, 20, black },
    { "reset_svg", 20, 20, black },
    { "panels_svg", 50, 50, white },
    { "resize_on_svg", 17, 17, resizeGrey },
    { "resize_off_svg", 17, 17, resizeGrey },
    { "gear_svg", 22, 22, black },
    { "heart_outline_svg", 12, 11, white },
    { "heart_filled_svg", 12, 11, white },
    { "shape_low_cut_svg", 14, 10, shapeGrey },
    { "shape_high_cut_svg", 14, 10, shapeGrey },
    { "shape_low_shelf_svg", 15, 12, shapeGrey },
    { "shape_magic_low_shelf_svg", 22, 15, shapeGrey },
    { "shape_high_shelf_svg", 15, 12, shapeGrey },
    { "shape_magic_high_shelf_svg", 22, 15, shapeGrey },
    { "shape_peak_svg", 14, 15, shapeGrey },
    { "shape_harmonic_peak_svg", 18, 9, shapeGrey },
    { "shape_harmonic_peak_plus_minus_svg", 14, 16, shapeGrey },
    { "minus_svg", 24, 24, black },
    { "plus_svg", 24, 24, black },
    { "scale_lock_title_svg", 155, 24, titleCyan },
    { "save_svg", 13, 13, white },
};

juce::String textOf (const Resource& resource)
{
    return juce::String::createStringFromData (resource.data, resource.size);
}
} // namespace

TEST (Artwork, EverySvgResourceParsesAtItsDeclaredSize)
{
    int svgCount = 0;

    for (int i = 0; i < ZelvarAssets::namedResourceListSize; ++i)
    {
        const juce::String fileName (ZelvarAssets::originalFilenames[i]);

        if (! fileName.endsWithIgnoreCase (".svg"))
            continue;

        ++svgCount;
        SCOPED_TRACE (fileName.toStdString());
        const auto resource = findResource (ZelvarAssets::namedResourceList[i]);
        ASSERT_NE (resource.data, nullptr);

        const auto xml = juce::parseXML (textOf (resource));
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (xml->hasTagName ("svg"));
        const auto width = (float) xml->getDoubleAttribute ("width");
        const auto height = (float) xml->getDoubleAttribute ("height");
        EXPECT_GT (width, 0.0f);
        EXPECT_GT (height, 0.0f);
        const auto viewBox = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), false);
        ASSERT_EQ (viewBox.size(), 4);
        EXPECT_EQ (viewBox[0].getFloatValue(), 0.0f);
        EXPECT_EQ (viewBox[1].getFloatValue(), 0.0f);
        EXPECT_EQ (viewBox[2].getFloatValue(), width);
        EXPECT_EQ (viewBox[3].getFloatValue(), height);

        const auto drawable = parseDrawable (resource);
        ASSERT_NE (drawable, nullptr);
        const auto bounds = drawable->getDrawableBounds();
        EXPECT_NEAR (bounds.getX(), 0.0f, 1.0f);
        EXPECT_NEAR (bounds.getY(), 0.0f, 1.0f);
        EXPECT_NEAR (bounds.getWidth(), width, 1.0f);
        EXPECT_NEAR (bounds.getHeight(), height, 1.0f);
    }

    EXPECT_GE (svgCount, (int) std::size (icons));
}

TEST (Artwork, IconsHaveTheirSizesAndAreDrawnInTheirOneRecolourableColour)
{
    // A colour none of the artwork uses, so every pixel left in it came through the recolouring.
    const juce::Colour probe (0xFFFF00FF);

    for (const auto& icon : icons)
    {
        SCOPED_TRACE (icon.name);
        const auto resource = findResource (icon.name);
        ASSERT_NE (resource.data, nullptr);
        auto drawable = parseDrawable (resource);
        ASSERT_NE (drawable, nullptr);

        const auto bounds = drawable->getDrawableBounds();
        EXPECT_NEAR (bounds.getWidth(), icon.width, 1.0f);
        EXPECT_NEAR (bounds.getHeight(), icon.height, 1.0f);

        ASSERT_TRUE (drawable->replaceColour (icon.colour, probe));
        const auto coverage = measureCoverage (*drawable, probe);

        EXPECT_GT (coverage.inked, coverage.total / 20) << "hardly anything is drawn";
        EXPECT_LT (coverage.inked, coverage.total * 9 / 10) << "the background square is not transparent";
        EXPECT_EQ (coverage.offColour, 0) << "part of the artwork is in a colour the widgets do not recolour";
    }
}

TEST (Artwork, ImagesDecodeAtTheirSizesWithAlpha)
{
    struct Case { const char* name; int width; int height; };
    const Case cases[] {
        { "limiter_on_png", 62, 118 },
        { "limiter_off_png", 62, 118 },
        { "logo_png", 482, 92 },
        { "frame_png", layoutWidth * 2, layoutHeight * 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto resource = findResource (c.name);
        ASSERT_NE (resource.data, nullptr);

        const auto image = decodeImage (resource);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());

        bool anyClear = false, anySolid = false;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto alpha = image.getPixelAt (x, y).getAlpha();
                anyClear = anyClear || alpha == 0;
                anySolid = anySolid || alpha == 255;
            }

        EXPECT_TRUE (anyClear) << "the alpha channel is not used";
        EXPECT_TRUE (anySolid);

        // The widgets draw the images through the drawable and image-cache paths as well.
        const auto drawable = parseDrawable (resource);
        ASSERT_NE (drawable, nullptr);
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> ((float) c.width, (float) c.height));
    }
}

TEST (Artwork, LimiterOnAndOffLookDifferent)
{
    const auto on = decodeImage (findResource ("limiter_on_png"));
    const auto off = decodeImage (findResource ("limiter_off_png"));
    ASSERT_TRUE (on.isValid());
    ASSERT_TRUE (off.isValid());

    int differing = 0;

    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
            if (on.getPixelAt (x, y) != off.getPixelAt (x, y))
                ++differing;

    EXPECT_GT (differing, on.getWidth() * on.getHeight() / 20);
}

TEST (Artwork, FrameIsOpenOverTheGraphAndOpaqueAroundIt)
{
    const auto frame = decodeImage (findResource ("frame_png"));
    ASSERT_TRUE (frame.isValid());
    ASSERT_EQ (frame.getWidth(), layoutWidth * 2);

    const auto alphaAt = [&frame] (juce::Point<int> layoutPoint)
    {
        return frame.getPixelAt (layoutPoint.x * 2, layoutPoint.y * 2).getAlpha();
    };

    const auto centre = graphWindow.getCentre();
    EXPECT_EQ (alphaAt (centre), 0);

    // Clear right up to a few pixels inside every edge of the graph...
    const auto inside = graphWindow.reduced (6);
    for (const auto point : { juce::Point<int> (inside.getX(), centre.y), juce::Point<int> (inside.getRight() - 1, centre.y),
                              juce::Point<int> (centre.x, inside.getY()), juce::Point<int> (centre.x, inside.getBottom() - 1),
                              inside.reduced (8).getTopLeft(), inside.reduced (8).getBottomRight() })
    {
        SCOPED_TRACE (point.toString().toStdString());
        EXPECT_EQ (alphaAt (point), 0);
    }

    // ...and covering its edges and everything outside.
    const auto outside = graphWindow.expanded (1);
    for (const auto point : { juce::Point<int> (outside.getX(), centre.y), juce::Point<int> (outside.getRight(), centre.y),
                              juce::Point<int> (centre.x, outside.getY()), juce::Point<int> (centre.x, outside.getBottom()),
                              graphWindow.getTopLeft(), graphWindow.getBottomRight(),
                              juce::Point<int> (0, 0), juce::Point<int> (layoutWidth - 1, 0),
                              juce::Point<int> (0, layoutHeight - 1), juce::Point<int> (layoutWidth - 1, layoutHeight - 1) })
    {
        SCOPED_TRACE (point.toString().toStdString());
        EXPECT_EQ (alphaAt (point), 255);
    }

    // The corners of the image itself, at full resolution.
    EXPECT_EQ (frame.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (frame.getPixelAt (frame.getWidth() - 1, frame.getHeight() - 1).getAlpha(), 255);
}

TEST (Artwork, FrameCarriesTheLogoAtTheLogoButton)
{
    const auto frame = decodeImage (findResource ("frame_png"));
    ASSERT_TRUE (frame.isValid());

    const auto background = frame.getPixelAt (2, frame.getHeight() / 2);

    const auto brightPixelsIn = [&] (juce::Rectangle<int> layoutArea)
    {
        int bright = 0;

        for (int y = layoutArea.getY() * 2; y < layoutArea.getBottom() * 2; ++y)
            for (int x = layoutArea.getX() * 2; x < layoutArea.getRight() * 2; ++x)
                if (frame.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.3f)
                    ++bright;

        return bright;
    };

    EXPECT_GT (brightPixelsIn (logoPlace), logoPlace.getWidth() * logoPlace.getHeight() / 10);

    // Nothing that bright anywhere else along the top row, where the preset box and buttons sit.
    EXPECT_EQ (brightPixelsIn ({ logoPlace.getRight() + 10, 0, layoutWidth - logoPlace.getRight() - 20, 100 }), 0);
}
