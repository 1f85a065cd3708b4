#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ColourCase
{
    const char* name;
    juce::Colour entry;
    const char* text;   // as the palette writes it, parsed by juce::Colour::fromString
    float alpha;        // replaced after parsing; below 0 keeps the text's alpha
    juce::uint32 argb;
};

// Every entry with the text it comes from: the parse rules (no "#", a second "#", lower case)
// and the rounding of the alpha factors decide the values.
const ColourCase colourCases[] = {
    { "background", Theme::background, "#FF353C46", -1.0f, 0xFF353C46 },
    { "labelText", Theme::labelText, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "helpText", Theme::helpText, "#FF9CA3AB", -1.0f, 0xFF9CA3AB },
    { "listText", Theme::listText, "#FFB9B9BB", -1.0f, 0xFFB9B9BB },
    { "listTextSelected", Theme::listTextSelected, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "panelAccent", Theme::panelAccent, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "accent", Theme::accent, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "accentText", Theme::accentText, "#FF1A1A1A", -1.0f, 0xFF1A1A1A },
    { "iconGrey", Theme::iconGrey, "#FFB9B9BB", -1.0f, 0xFFB9B9BB },
    { "iconAccent", Theme::iconAccent, "#FF3CFEFE", -1.0f, 0xFF3CFEFE },
    { "graphBackground", Theme::graphBackground, "#FF353C46", -1.0f, 0xFF353C46 },
    { "graphGrid", Theme::graphGrid, "#FF627186", 0.6f, 0x99627186 },
    { "graphLabel", Theme::graphLabel, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "graphCurve", Theme::graphCurve, "#FF3DEAFF", 0.71f, 0xB53DEAFF },
    { "graphCurveFill", Theme::graphCurveFill, "#FF3DEAFF", 0.71f, 0xB53DEAFF },
    { "graphMagicFill", Theme::graphMagicFill, "FF6cfefe", 0.71f, 0xB56CFEFE },
    { "graphNotesFill", Theme::graphNotesFill, "#FFFFFFFF", 0.6f, 0x99FFFFFF },
    { "keyAccent", Theme::keyAccent, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "keyMarked", Theme::keyMarked, "#FF868E9B", -1.0f, 0xFF868E9B },
    { "buttonOff", Theme::buttonOff, "#FF585C68", -1.0f, 0xFF585C68 },
    { "buttonOn", Theme::buttonOn, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "buttonContentOff", Theme::buttonContentOff, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "buttonContentOn", Theme::buttonContentOn, "#FF000000", -1.0f, 0xFF000000 },
    { "numberGradientTop", Theme::numberGradientTop, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "numberGradientBottom", Theme::numberGradientBottom, "#FF3EB8F9", -1.0f, 0xFF3EB8F9 },
    { "labelButtonFill", Theme::labelButtonFill, "#FF585C68", -1.0f, 0xFF585C68 },
    { "labelButtonText", Theme::labelButtonText, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "labelButtonTextOn", Theme::labelButtonTextOn, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "noteButtonFill", Theme::noteButtonFill, "#FF585C68", -1.0f, 0xFF585C68 },
    { "noteButtonContentOff", Theme::noteButtonContentOff, "#FF3A3E49", -1.0f, 0xFF3A3E49 },
    { "noteButtonContentOn", Theme::noteButtonContentOn, "#FFFFFBF8", -1.0f, 0xFFFFFBF8 },
    { "filterButtonFill", Theme::filterButtonFill, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "filterButtonIcon", Theme::filterButtonIcon, "#FF1A1A1A", -1.0f, 0xFF1A1A1A },
    { "filterListFill", Theme::filterListFill, "#FF585C68", -1.0f, 0xFF585C68 },
    { "filterListText", Theme::filterListText, "#FFA4A7AC", -1.0f, 0xFFA4A7AC },
    { "filterListTextActive", Theme::filterListTextActive, "#FFFFFBF8", -1.0f, 0xFFFFFBF8 },
    { "filterListIconActive", Theme::filterListIconActive, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "stereoComboFill", Theme::stereoComboFill, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "stereoComboText", Theme::stereoComboText, "#FF1A1A1A", -1.0f, 0xFF1A1A1A },
    { "presetBoxFill", Theme::presetBoxFill, "#FF393B48", -1.0f, 0xFF393B48 },
    { "presetNameText", Theme::presetNameText, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "textSliderFill", Theme::textSliderFill, "#FF585C68", -1.0f, 0xFF585C68 },
    { "textSliderText", Theme::textSliderText, "#FFFFFFFF", -1.0f, 0xFFFFFFFF },
    { "knobBody", Theme::knobBody, "#FF585C68", -1.0f, 0xFF585C68 },
    { "knobTrack", Theme::knobTrack, "#FF#797979", -1.0f, 0xFF797979 },
    { "knobValue", Theme::knobValue, "#FF3DEAFF", -1.0f, 0xFF3DEAFF },
    { "sliderLabelText", Theme::sliderLabelText, "#FF707688", -1.0f, 0xFF707688 },
    { "faderThumb", Theme::faderThumb, "#FF74E7FB", -1.0f, 0xFF74E7FB },
    { "lampOff", Theme::lampOff, "#ff42424b", -1.0f, 0xFF42424B },
    { "lampOn", Theme::lampOn, "#ffe32626", -1.0f, 0xFFE32626 },
    { "meterPeak", Theme::meterPeak, "#FF565B6B", -1.0f, 0xFF565B6B },
    { "meterRms", Theme::meterRms, "#FF707688", -1.0f, 0xFF707688 },
};

TEST (ThemeColours, EveryEntryHoldsTheValueItsColourTextParsesTo)
{
    for (const auto& c : colourCases)
    {
        SCOPED_TRACE (c.name);
        auto parsed = juce::Colour::fromString (juce::String (c.text));

        if (c.alpha >= 0.0f)
            parsed = parsed.withAlpha (c.alpha);

        EXPECT_EQ (parsed.getARGB(), c.argb) << juce::String::toHexString ((int) parsed.getARGB());
        EXPECT_EQ (c.entry.getARGB(), c.argb) << juce::String::toHexString ((int) c.entry.getARGB());
    }
}

struct FaceCase
{
    const char* name;
    ThemeTypeface face;
    const char* family;
    const char* style;
};

const FaceCase faceCases[] = {
    { "fontThin", Theme::fontThin, "Roboto", "Thin" },
    { "fontRegular", Theme::fontRegular, "Roboto", "Regular" },
    { "fontMedium", Theme::fontMedium, "Roboto", "Medium" },
    { "fontBold", Theme::fontBold, "Roboto", "Bold" },
    { "fontSairaLight", Theme::fontSairaLight, "Open Sans", "Light" },
    { "fontSairaRegular", Theme::fontSairaRegular, "Open Sans", "Regular" },
};

/** Draws the text in black on white and counts the dark pixels. */
int inkOf (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 400, 60, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return ZelvarTest::inkPixelCount (image, image.getBounds(), juce::Colours::white, 64);
}

TEST (ThemeTypefaces, EachIsTheEmbeddedFaceOfItsWeightAndDrawsTheWidgetsTexts)
{
    for (const auto& c : faceCases)
    {
        SCOPED_TRACE (c.name);
        const auto typeface = c.face.getTypeface();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), juce::String (c.family));
        EXPECT_EQ (typeface->getStyle(), juce::String (c.style));

        const auto font = c.face.withPointHeight (16.0f);
        EXPECT_EQ (font.getTypefacePtr(), typeface);

        for (const auto* text : { "0dB", "S", "SC", "123456", "Copy Scale 2", "-12.5 dB" })
            EXPECT_GT (inkOf (font, text), 10) << text;
    }
}

TEST (ThemeTypefaces, AreMadeOncePerProcessAndHeavierWeightsCarryMoreInk)
{
    EXPECT_EQ (Theme::fontRegular.getTypeface(), Theme::fontRegular.getTypeface());

    const auto thin = inkOf (Theme::fontThin.withPointHeight (30.0f), "0123456789");
    const auto regular = inkOf (Theme::fontRegular.withPointHeight (30.0f), "0123456789");
    const auto bold = inkOf (Theme::fontBold.withPointHeight (30.0f), "0123456789");
    EXPECT_LT (thin, regular);
    EXPECT_LT (regular, bold);
    EXPECT_LT (inkOf (Theme::fontSairaLight.withPointHeight (30.0f), "0123456789"),
               inkOf (Theme::fontSairaRegular.withPointHeight (30.0f), "0123456789"));
}

TEST (ThemeTypefaces, PointHeightsAreTheFontsPointHeights)
{
    const auto font = Theme::fontRegular.withPointHeight (16.0f);
    EXPECT_NEAR (font.getHeightInPoints(), 16.0f, 0.01f);
    EXPECT_GT (font.getHeight(), 16.0f);   // the cell height is larger than the point height
}

} // namespace
