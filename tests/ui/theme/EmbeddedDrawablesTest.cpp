#include "ui/theme/EmbeddedDrawables.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <ZelvarAssets.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/** The drawable drawn at a size and scale where every edge falls between pixels. */
juce::Image drawnAt (const juce::Drawable& drawable)
{
    juce::Image image (juce::Image::ARGB, 97, 61, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (0.85f));
    drawable.drawWithin (g, { 3.3f, 2.7f, 104.0f, 63.0f }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

// Icons of each kind of owner: line drawings, a filled shape, the many-path scale-lock title.
const std::vector<std::pair<const char*, int>>& someAssets()
{
    static const std::vector<std::pair<const char*, int>> assets {
        { ZelvarAssets::scale_lock_title_svg, ZelvarAssets::scale_lock_title_svgSize },
        { ZelvarAssets::gear_svg, ZelvarAssets::gear_svgSize },
        { ZelvarAssets::save_svg, ZelvarAssets::save_svgSize },
        { ZelvarAssets::shape_harmonic_peak_plus_minus_svg, ZelvarAssets::shape_harmonic_peak_plus_minus_svgSize },
        { ZelvarAssets::plus_svg, ZelvarAssets::plus_svgSize },
    };

    return assets;
}
} // namespace

TEST (EmbeddedDrawablesTest, EachAssetIsParsedOnceAndSharedByEveryCaller)
{
    for (const auto& [data, size] : someAssets())
    {
        const auto* first = EmbeddedDrawables::get (data, (size_t) size);
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (EmbeddedDrawables::get (data, (size_t) size), first);
    }

    EXPECT_NE (EmbeddedDrawables::get (ZelvarAssets::gear_svg, (size_t) ZelvarAssets::gear_svgSize),
               EmbeddedDrawables::get (ZelvarAssets::save_svg, (size_t) ZelvarAssets::save_svgSize));
}

TEST (EmbeddedDrawablesTest, ACopyDrawsExactlyWhatAFreshParseDraws)
{
    for (const auto& [data, size] : someAssets())
    {
        const auto fresh = juce::Drawable::createFromImageData (data, (size_t) size);
        auto copy = EmbeddedDrawables::copy (data, (size_t) size);
        ASSERT_NE (fresh, nullptr);
        ASSERT_NE (copy, nullptr);
        EXPECT_NE (copy.get(), EmbeddedDrawables::get (data, (size_t) size)) << "a copy is the owner's own";

        const auto expected = drawnAt (*fresh);
        EXPECT_GT (ZelvarTest::differingPixels (expected, juce::Image (juce::Image::ARGB, 97, 61, true)), 0) << "the icon drew nothing";
        EXPECT_EQ (ZelvarTest::differingPixels (drawnAt (*copy), expected), 0);
    }
}

TEST (EmbeddedDrawablesTest, RecolouringACopyLeavesTheSharedDrawableAsParsed)
{
    const auto* shared = EmbeddedDrawables::get (ZelvarAssets::gear_svg, (size_t) ZelvarAssets::gear_svgSize);
    ASSERT_NE (shared, nullptr);
    const auto before = drawnAt (*shared);

    auto copy = EmbeddedDrawables::copy (ZelvarAssets::gear_svg, (size_t) ZelvarAssets::gear_svgSize);
    ASSERT_TRUE (copy->replaceColour (juce::Colours::white, juce::Colours::red) || copy->replaceColour (juce::Colours::black, juce::Colours::red));

    EXPECT_GT (ZelvarTest::differingPixels (drawnAt (*copy), before), 0);
    EXPECT_EQ (ZelvarTest::differingPixels (drawnAt (*shared), before), 0);
}

TEST (EmbeddedDrawablesTest, DataThatIsNoDrawableGivesNone)
{
    static const char notAnImage[] = "neither SVG nor any image";
    EXPECT_EQ (EmbeddedDrawables::get (notAnImage, sizeof (notAnImage)), nullptr);
    EXPECT_EQ (EmbeddedDrawables::copy (notAnImage, sizeof (notAnImage)), nullptr);
}
