/*
 * Tests the kit look-and-feel through one instance and the kit's free functions: parsing popup
 * item text into marks, accents and details, popup item sizes and separator drawing, the font
 * family and the kit font height it brings, fitting text to a width with its cache, tooltip
 * formatting, typeface lookup and fixed palette colours. The family chosen on the instance shows
 * in the free kit font functions, so the fixture sets the default family back after every test to
 * keep one test's choice from reaching the next.
 */
#include "ui/kit/ZelvarLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using zelvar::PopupItemText;

// One markup case: the raw item text, the text left to show, the mark kind and its text, and
// whether an accent was asked for.
struct MarkupCase
{
    const char* text;
    const char* shown;
    PopupItemText::Mark mark;
    const char* markText;
    bool accented;
};

class PopupItemMarkup : public ::testing::TestWithParam<MarkupCase> {};

TEST_P (PopupItemMarkup, HidesTheBracesAndFindsTheMark)
{
    const auto& c = GetParam();
    const auto parsed = zelvar::parsePopupItemText (c.text);

    EXPECT_EQ (parsed.shownText, juce::String (c.shown));
    EXPECT_EQ (parsed.mark, c.mark);
    EXPECT_EQ (parsed.markText, juce::String (c.markText));
    EXPECT_EQ (parsed.accented, c.accented);
    EXPECT_FALSE (parsed.hasDetails);
}

// A leading brace group holds the mark: deg- gives a degree with what follows, (X) a solid glyph,
// light(Y) a light one, ** an accent, and any other brace text is dropped with no mark; an opening
// brace that never closes leaves nothing to show.
INSTANTIATE_TEST_SUITE_P (Items, PopupItemMarkup, ::testing::Values (
    MarkupCase { "plain", "plain", PopupItemText::Mark::none, "", false },
    MarkupCase { "{deg-3}word", "word", PopupItemText::Mark::degree, "3", false },
    MarkupCase { "{deg-b7}minor", "minor", PopupItemText::Mark::degree, "b7", false },
    MarkupCase { "{(X)}glyph", "glyph", PopupItemText::Mark::glyphSolid, "X", false },
    MarkupCase { "{light(Y)}thin", "thin", PopupItemText::Mark::glyphLight, "Y", false },
    MarkupCase { "{Zelvar EQ}only this", "only this", PopupItemText::Mark::none, "", false },
    MarkupCase { "{**}accent", "accent", PopupItemText::Mark::none, "", true },
    MarkupCase { "open { never closed", "", PopupItemText::Mark::none, "", false }));

// A name in angle brackets at the start turns on details: the name loses its brackets and the rest
// becomes the detail text.
TEST (PopupItemDetails, NameInAnglesThenTheDetails)
{
    const auto parsed = zelvar::parsePopupItemText ("<Major>C D E F G A B");

    EXPECT_TRUE (parsed.hasDetails);
    EXPECT_EQ (parsed.detailName, "Major");
    EXPECT_EQ (parsed.detailText, "C D E F G A B");
}

class KitLookAndFeel : public ::testing::Test
{
protected:
    void TearDown() override { lookAndFeel.setFontFamily ("Saira"); }

    zelvar::ZelvarLookAndFeel lookAndFeel;
};

TEST_F (KitLookAndFeel, SeparatorIsFiftyByFiveAndDrawnAsOnePixelBar)
{
    int width = 0, height = 0;
    // A separator, the true flag, is 50 by 5 whatever its text and standard height. Drawn in a 60
    // by 5 area only the middle row, y 2, is inked, and x 3 stays clear, so the bar is inset from
    // the left edge.
    lookAndFeel.getIdealPopupMenuItemSize ("ignored", true, 0, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 5);

    juce::Image image (juce::Image::ARGB, 60, 5, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 60, 5 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    EXPECT_GT (image.getPixelAt (30, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 2).getAlpha(), 0);
}

TEST_F (KitLookAndFeel, ItemHeightFollowsTheFamilyOrTheStandardHeight)
{
    int width = 0, height = 0;
    // A standard height of 0 uses the family's own item height, 20 here, while a non-zero one, 26,
    // replaces it; the width follows the text and passes twice the height for this label.
    lookAndFeel.getIdealPopupMenuItemSize ("Pre/Post", false, 0, width, height);
    EXPECT_EQ (height, 20);
    EXPECT_GT (width, 2 * height);

    lookAndFeel.getIdealPopupMenuItemSize ("Pre/Post", false, 26, width, height);
    EXPECT_EQ (height, 26);
}

TEST_F (KitLookAndFeel, FamilySetsTheKitFontSize)
{
    // The default family gives 16, each listed family has its own height, and an unknown family
    // falls back to the default family and its height.
    EXPECT_FLOAT_EQ (zelvar::getKitFont().getHeight(), 16.0f);

    lookAndFeel.setFontFamily ("Ubuntu");
    EXPECT_EQ (zelvar::getKitFontFamily(), "Ubuntu");
    EXPECT_FLOAT_EQ (zelvar::getKitFont().getHeight(), 12.0f);

    lookAndFeel.setFontFamily ("Poppins");
    EXPECT_FLOAT_EQ (zelvar::getKitFont().getHeight(), 17.0f);

    lookAndFeel.setFontFamily ("Comic");
    EXPECT_EQ (zelvar::getKitFontFamily(), "Saira");
    EXPECT_FLOAT_EQ (zelvar::getKitFont().getHeight(), 16.0f);
}

TEST_F (KitLookAndFeel, FitShrinksToOneBelowTheMinimumAndCachesByTextAndLimits)
{
    const juce::String text { "A caption far too long for its button" };
    // The text is too wide even at the minimum of 10, so the result is one below it, 9, and
    // shrinks no further.
    const auto fitted = zelvar::fitFontToWidth (zelvar::getKitFont(), 40.0f, 10.0f, text);
    EXPECT_FLOAT_EQ (fitted.getHeight(), 9.0f);

    // The height passed in is not part of the key: the cached answer comes back.
    const auto again = zelvar::fitFontToWidth (zelvar::getKitFont().withHeight (30.0f), 40.0f, 10.0f, text);
    EXPECT_FLOAT_EQ (again.getHeight(), 9.0f);

    // Text that fits at 400 keeps the starting 16; at 200 the fit lands above 9 yet, once resolved
    // to the embedded face, still measures within the width.
    const auto fits = zelvar::fitFontToWidth (zelvar::getKitFont(), 400.0f, 10.0f, "Short");
    EXPECT_FLOAT_EQ (fits.getHeight(), 16.0f);

    const auto wider = zelvar::fitFontToWidth (zelvar::getKitFont(), 200.0f, 10.0f, text);
    EXPECT_GT (wider.getHeight(), 9.0f);
    EXPECT_LE (zelvar::resolveKitFont (wider).getStringWidthFloat (text), 200.0f);

    // Choosing a family clears the cache, so the same key is measured again: from a height
    // already below the minimum nothing shrinks.
    lookAndFeel.setFontFamily ("Saira");
    const auto remeasured = zelvar::fitFontToWidth (zelvar::getKitFont().withHeight (8.0f), 40.0f, 10.0f, text);
    EXPECT_FLOAT_EQ (remeasured.getHeight(), 8.0f);
}

TEST (KitTooltip, LinesAreJoinedUpperCasedAndEnded)
{
    // Lines are joined with a comma and a space, upper-cased, and ended with one full stop; text
    // already ending in one gets no second.
    EXPECT_EQ (zelvar::formatTooltipText ("Gain\nof the band"), "GAIN, OF THE BAND.");
    EXPECT_EQ (zelvar::formatTooltipText ("Done."), "DONE.");
}

TEST_F (KitLookAndFeel, TypefaceLookupForListedUnlistedAndUnknownStyles)
{
    // Listed families map to embedded faces by style, and a style may map to a nearby one, as
    // SemiBold comes back as Medium below; a family not listed at all gets the fallback face's
    // Light style, and the icon family its own embedded face.
    const auto bold = lookAndFeel.getTypefaceForFont (juce::Font ("Saira", "Bold", 12.0f));
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getName(), "Open Sans");
    EXPECT_EQ (bold->getStyle(), "Bold");

    // Saira has no Medium: the previous answer stands.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font ("Saira", "Medium", 12.0f)), bold);

    const auto semiBold = lookAndFeel.getTypefaceForFont (juce::Font ("Ubuntu", "SemiBold", 12.0f));
    ASSERT_NE (semiBold, nullptr);
    EXPECT_EQ (semiBold->getName(), "Lato");
    EXPECT_EQ (semiBold->getStyle(), "Medium");

    const auto unknown = lookAndFeel.getTypefaceForFont (juce::Font ("Helvetica", "Bold", 12.0f));
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->getName(), "Open Sans");
    EXPECT_EQ (unknown->getStyle(), "Light");

    const auto icons = lookAndFeel.getTypefaceForFont (juce::Font ("Font Awesome 5 Pro", "Solid", 8.0f));
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons->getName(), "forkawesome");
}

TEST_F (KitLookAndFeel, KitFontsAreDrawnWithTheEmbeddedFaces)
{
    // Resolving replaces only the typeface: the height of 20 and the 0.02 extra kerning carry over
    // unchanged.
    const auto drawn = zelvar::resolveKitFont (juce::Font ("Poppins", "SemiBold", 20.0f).withExtraKerningFactor (0.02f));
    EXPECT_EQ (drawn.getTypefacePtr()->getName(), "Inter");
    EXPECT_FLOAT_EQ (drawn.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (drawn.getExtraKerningFactor(), 0.02f);

    const auto icon = zelvar::resolveKitFont (zelvar::getIconFont ("Regular", 15.0f));
    // A non-zero width for code point 0xF00C shows the resolved icon face holds that glyph.
    EXPECT_GT (icon.getStringWidth (juce::String::charToString (0xF00C)), 0);
    EXPECT_EQ (icon.getTypefacePtr()->getName(), "forkawesome");
}

TEST_F (KitLookAndFeel, PaletteAndDerivedColours)
{
    // Raw palette indices, standard popup ids and kit ids are all read through findColour; a
    // mismatch prints its id in hex.
    const std::pair<int, juce::uint32> expected[] = {
        { 50, 0x83070A10 }, { 51, 0x87010203 }, { 195, 0xFF1A1C1D }, { 275, 0xFFBCC1C5 },
        { juce::PopupMenu::textColourId, 0xB3FFFFFF }, { juce::PopupMenu::headerTextColourId, 0xFFB0B2B6 },
        { zelvar::KitColourIds::popupBackdrop, 0xCC17191D }, { zelvar::KitColourIds::linkTextHovered, 0xFF17191D },
        { zelvar::KitColourIds::buttonColoursBase + 4, 0xFFEEF0F1 }, { zelvar::KitColourIds::buttonColoursBase + 7, 0xFFA3A8AD },
        { zelvar::KitColourIds::buttonColoursBase + 14, 0xFF00526E }, { zelvar::KitColourIds::buttonColoursBase + 21, 0x0AFFFFFF },
        { zelvar::KitColourIds::buttonColoursBase + 22, 0x0DFFFFFF }, { zelvar::KitColourIds::buttonColoursBase + 26, 0xFF22252A },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id " << juce::String::toHexString (id);
}
} // namespace
