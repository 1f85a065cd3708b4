#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ColourCase
{
    const char* name;
    juce::Colour entry;
    const char* text;   // the colour as the design gives it, read by juce::Colour::fromString
    float alpha;        // replaced after reading; below 0 keeps the text's alpha
};

// Every entry with the text it comes from, written as the design writes it (no "#", a second
// "#", lower case): the entry must be the colour that text and alpha make.
const ColourCase colourCases[] = {
    { "background", Theme::background, "#FF353C46", -1.0f },
    { "labelText", Theme::labelText, "#FFFFFFFF", -1.0f },
    { "helpText", Theme::helpText, "#FF9CA3AB", -1.0f },
    { "listText", Theme::listText, "#FFB9B9BB", -1.0f },
    { "listTextSelected", Theme::listTextSelected, "#FFFFFFFF", -1.0f },
    { "panelAccent", Theme::panelAccent, "#FF3DEAFF", -1.0f },
    { "accent", Theme::accent, "#FF3DEAFF", -1.0f },
    { "accentText", Theme::accentText, "#FF1A1A1A", -1.0f },
    { "iconGrey", Theme::iconGrey, "#FFB9B9BB", -1.0f },
    { "iconAccent", Theme::iconAccent, "#FF3CFEFE", -1.0f },
    { "graphBackground", Theme::graphBackground, "#FF353C46", -1.0f },
    { "graphGrid", Theme::graphGrid, "#FF627186", 0.6f },
    { "graphLabel", Theme::graphLabel, "#FFFFFFFF", -1.0f },
    { "graphCurve", Theme::graphCurve, "#FF3DEAFF", 0.71f },
    { "graphCurveFill", Theme::graphCurveFill, "#FF3DEAFF", 0.71f },
    { "graphMagicFill", Theme::graphMagicFill, "FF6cfefe", 0.71f },
    { "graphNotesFill", Theme::graphNotesFill, "#FFFFFFFF", 0.6f },
    { "keyAccent", Theme::keyAccent, "#FF3DEAFF", -1.0f },
    { "keyMarked", Theme::keyMarked, "#FF868E9B", -1.0f },
    { "buttonOff", Theme::buttonOff, "#FF585C68", -1.0f },
    { "buttonOn", Theme::buttonOn, "#FF3DEAFF", -1.0f },
    { "buttonContentOff", Theme::buttonContentOff, "#FF3DEAFF", -1.0f },
    { "buttonContentOn", Theme::buttonContentOn, "#FF000000", -1.0f },
    { "numberGradientTop", Theme::numberGradientTop, "#FF3DEAFF", -1.0f },
    { "numberGradientBottom", Theme::numberGradientBottom, "#FF3EB8F9", -1.0f },
    { "labelButtonFill", Theme::labelButtonFill, "#FF585C68", -1.0f },
    { "labelButtonText", Theme::labelButtonText, "#FFFFFFFF", -1.0f },
    { "labelButtonTextOn", Theme::labelButtonTextOn, "#FF3DEAFF", -1.0f },
    { "noteButtonFill", Theme::noteButtonFill, "#FF585C68", -1.0f },
    { "noteButtonContentOff", Theme::noteButtonContentOff, "#FF3A3E49", -1.0f },
    { "noteButtonContentOn", Theme::noteButtonContentOn, "#FFFFFBF8", -1.0f },
    { "filterButtonFill", Theme::filterButtonFill, "#FF3DEAFF", -1.0f },
    { "filterButtonIcon", Theme::filterButtonIcon, "#FF1A1A1A", -1.0f },
    { "filterListFill", Theme::filterListFill, "#FF585C68", -1.0f },
    { "filterListText", Theme::filterListText, "#FFA4A7AC", -1.0f },
    { "filterListTextActive", Theme::filterListTextActive, "#FFFFFBF8", -1.0f },
    { "filterListIconActive", Theme::filterListIconActive, "#FF3DEAFF", -1.0f },
    { "stereoComboFill", Theme::stereoComboFill, "#FF3DEAFF", -1.0f },
    { "stereoComboText", Theme::stereoComboText, "#FF1A1A1A", -1.0f },
    { "presetBoxFill", Theme::presetBoxFill, "#FF393B48", -1.0f },
    { "presetNameText", Theme::presetNameText, "#FFFFFFFF", -1.0f },
    { "textSliderFill", Theme::textSliderFill, "#FF585C68", -1.0f },
    { "textSliderText", Theme::textSliderText, "#FFFFFFFF", -1.0f },
    { "knobBody", Theme::knobBody, "#FF585C68", -1.0f },
    { "knobTrack", Theme::knobTrack, "#FF#797979", -1.0f },
    { "knobValue", Theme::knobValue, "#FF3DEAFF", -1.0f },
    { "sliderLabelText", Theme::sliderLabelText, "#FF707688", -1.0f },
    { "faderThumb", Theme::faderThumb, "#FF74E7FB", -1.0f },
    { "lampOff", Theme::lampOff, "#ff42424b", -1.0f },
    { "lampOn", Theme::lampOn, "#ffe32626", -1.0f },
    { "meterPeak", Theme::meterPeak, "#FF565B6B", -1.0f },
    { "meterRms", Theme::meterRms, "#FF707688", -1.0f },
};

TEST (ThemeColours, EveryEntryHoldsTheValueItsColourTextParsesTo)
{
    for (const auto& c : colourCases)
    {
        SCOPED_TRACE (c.name);
        auto parsed = juce::Colour::fromString (juce::String (c.text));

        if (c.alpha >= 0.0f)
            parsed = parsed.withAlpha (c.alpha);

        EXPECT_EQ (c.entry.getARGB(), parsed.getARGB())
            << juce::String::toHexString ((int) c.entry.getARGB()) << " instead of " << juce::String::toHexString ((int) parsed.getARGB());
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
