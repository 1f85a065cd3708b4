#include "ui/theme/EmbeddedTypeface.h"

#include <ZelvarAssets.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
struct EmbeddedFont
{
    const char* name;
    const char* data;
    int size;
};

const std::vector<EmbeddedFont>& embeddedFonts()
{
    static const std::vector<EmbeddedFont> fonts {
        { "Roboto Thin", ZelvarAssets::RobotoThin_ttf, ZelvarAssets::RobotoThin_ttfSize },
        { "Roboto Medium", ZelvarAssets::RobotoMedium_ttf, ZelvarAssets::RobotoMedium_ttfSize },
        { "Open Sans Light", ZelvarAssets::OpenSansLight_ttf, ZelvarAssets::OpenSansLight_ttfSize },
        { "Lato Bold", ZelvarAssets::LatoBold_ttf, ZelvarAssets::LatoBold_ttfSize },
        { "Inter Regular (OpenType, cubic outlines)", ZelvarAssets::InterRegular_otf, ZelvarAssets::InterRegular_otfSize },
        { "Fork Awesome", ZelvarAssets::forkawesomewebfont_ttf, ZelvarAssets::forkawesomewebfont_ttfSize },
    };
    return fonts;
}

// Kerned pairs (AV, To, Wa), curves (O, S, e, g), accents, digits and signs, and the icon glyphs
// the kit draws.
const juce::String sampleText = juce::String::fromUTF8 ("AVATAR To Wa OSeg 0123 -12.5 dB \xc3\xa9\xc3\xbc Hz %") + juce::String::charToString (0xf00c)
                                + juce::String::charToString (0xf105) + juce::String::charToString (0xf078);

} // namespace

TEST (EmbeddedTypeface, MeasuresAndOutlinesEveryGlyphExactlyAsJucesOwnTypeface)
{
    for (const auto& font : embeddedFonts())
    {
        SCOPED_TRACE (font.name);
        const auto ours = EmbeddedTypeface::create (font.data, static_cast<size_t> (font.size));
        const auto juces = juce::Typeface::createSystemTypefaceFor (font.data, static_cast<size_t> (font.size));
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (juces, nullptr);

        EXPECT_EQ (ours->getName(), juces->getName());
        EXPECT_EQ (ours->getStyle(), juces->getStyle());
        EXPECT_FLOAT_EQ (ours->getAscent(), juces->getAscent());
        EXPECT_FLOAT_EQ (ours->getDescent(), juces->getDescent());
        EXPECT_FLOAT_EQ (ours->getStringWidth (sampleText), juces->getStringWidth (sampleText));

        juce::Array<int> ourGlyphs, juceGlyphs;
        juce::Array<float> ourOffsets, juceOffsets;
        ours->getGlyphPositions (sampleText, ourGlyphs, ourOffsets);
        juces->getGlyphPositions (sampleText, juceGlyphs, juceOffsets);
        EXPECT_EQ (ourOffsets, juceOffsets);
        ASSERT_EQ (ourGlyphs.size(), juceGlyphs.size());

        // The outlines themselves: the renderer's glyph cache knows fonts by name, so drawn text
        // would not tell two faces of one name apart.
        int outlined = 0;

        for (int i = 0; i < ourGlyphs.size(); ++i)
        {
            juce::Path ourOutline, juceOutline;
            ours->getOutlineForGlyph (ourGlyphs[i], ourOutline);
            juces->getOutlineForGlyph (juceGlyphs[i], juceOutline);
            EXPECT_TRUE (ourOutline == juceOutline) << "glyph " << i << " of the sample";
            outlined += ourOutline.isEmpty() ? 0 : 1;
        }

        EXPECT_GT (outlined, 10) << "the sample's glyphs have outlines";
    }
}

TEST (EmbeddedTypeface, GivesNoTypefaceForDataFreeTypeCannotRead)
{
    const char notAFont[] = "this is not a font file, only text of some length";
    EXPECT_EQ (EmbeddedTypeface::create (notAFont, sizeof (notAFont)), nullptr);
    EXPECT_EQ (EmbeddedTypeface::create (nullptr, 0), nullptr);

    // Half a font file: the tables it names lie past its end.
    const auto& roboto = embeddedFonts().front();
    EXPECT_EQ (EmbeddedTypeface::create (roboto.data, 40), nullptr);
}
