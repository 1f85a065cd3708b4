#include "ui/kit/ZelvarLookAndFeel.h"

#include "ui/theme/EmbeddedTypeface.h"

#include <ZelvarAssets.h>

#include <array>
#include <cmath>
#include <map>

namespace zelvar
{
namespace
{
const juce::String saira { "Saira" };
const juce::String ubuntu { "Ubuntu" };
const juce::String poppins { "Poppins" };
const juce::String iconFamily { "Font Awesome 5 Pro" };

/** One served family and style with the embedded face behind it. "Ubuntu" is Lato, "Saira" Open
    Sans, "Poppins" Inter and the icon family Fork Awesome (one face for all three styles); Lato
    has no SemiBold, so its Medium serves that style.
*/
struct KitFace
{
    const juce::String& family;
    const char* style;
    const char* data;
    int size;
};

const std::array<KitFace, 15>& kitFaces()
{
    static const std::array<KitFace, 15> faces { {
        { ubuntu, "Light", ZelvarAssets::LatoLight_ttf, ZelvarAssets::LatoLight_ttfSize },
        { ubuntu, "Regular", ZelvarAssets::LatoRegular_ttf, ZelvarAssets::LatoRegular_ttfSize },
        { ubuntu, "SemiBold", ZelvarAssets::LatoMedium_ttf, ZelvarAssets::LatoMedium_ttfSize },
        { ubuntu, "Bold", ZelvarAssets::LatoBold_ttf, ZelvarAssets::LatoBold_ttfSize },
        { saira, "Light", ZelvarAssets::OpenSansLight_ttf, ZelvarAssets::OpenSansLight_ttfSize },
        { saira, "Regular", ZelvarAssets::OpenSansRegular_ttf, ZelvarAssets::OpenSansRegular_ttfSize },
        { saira, "SemiBold", ZelvarAssets::OpenSansSemibold_ttf, ZelvarAssets::OpenSansSemibold_ttfSize },
        { saira, "Bold", ZelvarAssets::OpenSansBold_ttf, ZelvarAssets::OpenSansBold_ttfSize },
        { poppins, "Light", ZelvarAssets::InterLight_otf, ZelvarAssets::InterLight_otfSize },
        { poppins, "Regular", ZelvarAssets::InterRegular_otf, ZelvarAssets::InterRegular_otfSize },
        { poppins, "SemiBold", ZelvarAssets::InterSemiBold_otf, ZelvarAssets::InterSemiBold_otfSize },
        { poppins, "Bold", ZelvarAssets::InterBold_otf, ZelvarAssets::InterBold_otfSize },
        { iconFamily, "Light", ZelvarAssets::forkawesomewebfont_ttf, ZelvarAssets::forkawesomewebfont_ttfSize },
        { iconFamily, "Regular", ZelvarAssets::forkawesomewebfont_ttf, ZelvarAssets::forkawesomewebfont_ttfSize },
        { iconFamily, "Solid", ZelvarAssets::forkawesomewebfont_ttf, ZelvarAssets::forkawesomewebfont_ttfSize },
    } };

    return faces;
}

/** The typefaces, made once per start of JUCE: fonts are resolved in free functions (measuring,
    fitting) as well as in the drawing of every instance, and the faces never change. JUCE's
    shutdown deletes them with its own caches, so that a plug-in loaded again after its last
    instance makes them anew with the new JUCE, and a module unloaded leaves no JUCE object for
    its static destructors. */
class KitTypefaces : public juce::DeletedAtShutdown
{
public:
    KitTypefaces()
    {
        for (std::size_t i = 0; i < faces.size(); ++i)
        {
            const auto& face = kitFaces()[i];
            faces[i] = EmbeddedTypeface::create (face.data, static_cast<size_t> (face.size));
            jassert (faces[i] != nullptr);
        }
    }

    ~KitTypefaces() override { clearSingletonInstance(); }

    std::array<juce::Typeface::Ptr, 15> faces;
    // What getTypefaceForFont answered last, for a kit family without the style asked for.
    juce::Typeface::Ptr lastAnswer;

    JUCE_DECLARE_SINGLETON (KitTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (KitTypefaces)

const std::array<juce::Typeface::Ptr, 15>& kitTypefaces()
{
    return KitTypefaces::getInstance()->faces;
}

juce::Typeface::Ptr findFace (const juce::String& family, const juce::String& style)
{
    for (std::size_t i = 0; i < kitFaces().size(); ++i)
        if (kitFaces()[i].family == family && style == kitFaces()[i].style)
            return kitTypefaces()[i];

    return nullptr;
}

bool isKitFamily (const juce::String& family)
{
    return family == saira || family == ubuntu || family == poppins || family == iconFamily;
}

// Process-wide state of the kit; message thread only.
juce::String kitFontFamily { saira };
float kitFontSizeOffset = 1.0f;
std::map<juce::String, float> fontFitCache;

juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }

/** The palette's alphas are the nearest of the 255 steps (0.7 is 0xB3, 0.05 is 0x0D), where
    JUCE's float alpha truncates. */
juce::Colour withAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (static_cast<juce::uint8> (std::lround (static_cast<double> (alpha) * 255.0 + 1.0e-4)));
}

void drawIcon (juce::Graphics& g, juce::juce_wchar glyph, const juce::Font& font, juce::Rectangle<int> area,
               juce::Justification justification)
{
    g.setFont (resolveKitFont (font));
    g.drawText (juce::String::charToString (glyph), area, justification, false);
}

void drawMarkText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                   juce::Justification justification)
{
    g.setFont (resolveKitFont (font));
    g.drawText (text, area, justification, false);
}
} // namespace

juce::String getKitFontFamily() { return kitFontFamily; }
float getKitFontSizeOffset() { return kitFontSizeOffset; }

juce::Font getKitFont (const juce::String& style, float nominalSize)
{
    return juce::Font (kitFontFamily, style, kitFontSizeOffset + nominalSize);
}

juce::Font getKitFont() { return getKitFont ("Regular", 14.0f); }

juce::Font getIconFont (const juce::String& style, float height)
{
    return juce::Font (iconFamily, style, height);
}

juce::Font resolveKitFont (const juce::Font& font)
{
    const auto family = font.getTypefaceName();

    if (! isKitFamily (family))
        return font;

    auto face = findFace (family, font.getTypefaceStyle());

    if (face == nullptr)
        face = findFace (family, "Regular");

    return juce::Font (face).withHeight (font.getHeight())
                            .withExtraKerningFactor (font.getExtraKerningFactor())
                            .withHorizontalScale (font.getHorizontalScale());
}

juce::Font fitFontToWidth (const juce::Font& font, float maxWidth, float minHeight, const juce::String& text)
{
    const auto key = font.getTypefaceName() + "-" + text + "-" + juce::String (maxWidth) + "-" + juce::String (minHeight);

    if (const auto cached = fontFitCache.find (key); cached != fontFitCache.end())
        return font.withHeight (cached->second);

    auto fitted = font;
    auto height = font.getHeight();

    if (resolveKitFont (fitted).getStringWidthFloat (text) > maxWidth)
    {
        while (height >= minHeight)
        {
            height -= 1.0f;
            fitted.setHeight (height);

            if (resolveKitFont (fitted).getStringWidthFloat (text) <= maxWidth)
                break;
        }
    }

    fontFitCache[key] = height;
    return font.withHeight (height);
}

PopupItemText parsePopupItemText (const juce::String& text)
{
    PopupItemText parsed;
    parsed.shownText = text;

    if (text.contains ("{"))
    {
        parsed.shownText = text.containsIgnoreCase ("}") ? text.fromFirstOccurrenceOf ("}", false, true) : juce::String();

        if (text.contains ("{deg-"))
        {
            parsed.mark = PopupItemText::Mark::degree;
            parsed.markText = text.fromFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("}", false, false);
        }
        else if (text.contains ("{(") || text.contains ("{light("))
        {
            parsed.mark = text.contains ("{(") ? PopupItemText::Mark::glyphSolid : PopupItemText::Mark::glyphLight;
            parsed.markText = text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
        }

        parsed.accented = text.contains ("{**}");
    }

    if (text.contains ("<"))
    {
        parsed.hasDetails = true;
        const auto fromName = text.fromFirstOccurrenceOf ("<", false, false);
        parsed.detailName = fromName.upToFirstOccurrenceOf (">", false, false);
        parsed.detailText = fromName.fromFirstOccurrenceOf (">", false, false);
    }

    return parsed;
}

juce::String formatTooltipText (const juce::String& text)
{
    auto line = text.replace ("\n", ", ");

    if (! line.endsWith ("."))
        line << ".";

    return line.toUpperCase();
}

//==============================================================================
ZelvarLookAndFeel::ZelvarLookAndFeel()
{
    setFontFamily (saira);
    setPalette();
    setDerivedColours();
}

ZelvarLookAndFeel::~ZelvarLookAndFeel() = default;

void ZelvarLookAndFeel::setFontFamily (const juce::String& family)
{
    fontFitCache.clear();

    if (family == ubuntu)
    {
        kitFontFamily = ubuntu;
        kitFontSizeOffset = -2.0f;
    }
    else if (family == poppins)
    {
        kitFontFamily = poppins;
        kitFontSizeOffset = 3.0f;
    }
    else
    {
        kitFontFamily = saira;
        kitFontSizeOffset = 2.0f;
    }

    setDefaultSansSerifTypeface (findFace (kitFontFamily, "Light"));
}

void ZelvarLookAndFeel::setPalette()
{
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    setColour (0, black);
    setColour (1, white);
    setColour (2, juce::Colours::transparentBlack);
    setColour (50, withAlpha (juce::Colour (37, 52, 80), 0.18f).overlaidWith (withAlpha (black, 0.4f)));
    setColour (51, withAlpha (juce::Colour (6, 11, 15), 0.21f).overlaidWith (withAlpha (black, 0.4f)));
    setColour (71, juce::Colour (5, 9, 12));
    setColour (100, juce::Colour (2, 163, 218));
    setColour (140, juce::Colour (53, 56, 69));
    setColour (151, juce::Colour (255, 140, 25));
    setColour (190, juce::Colour (11, 13, 14));
    setColour (195, juce::Colour (11, 13, 14).overlaidWith (withAlpha (white, 0.06f)));
    setColour (200, juce::Colour (23, 25, 29));
    setColour (210, juce::Colour (34, 37, 42));
    setColour (220, juce::Colour (51, 57, 67));
    setColour (230, juce::Colour (60, 67, 79));
    setColour (250, juce::Colour (70, 80, 90));
    setColour (260, juce::Colour (88, 96, 105));
    setColour (270, juce::Colour (124, 132, 140));
    setColour (275, white.overlaidWith (withAlpha (juce::Colour (124, 132, 140), 0.5f)));
    setColour (290, juce::Colour (176, 178, 182));
    setColour (300, juce::Colour (221, 225, 227));
    setColour (400, juce::Colour (104, 121, 135));

    setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::headerTextColourId, findColour (290));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (43, 49, 59));
    setColour (juce::PopupMenu::textColourId, withAlpha (white, 0.7f));
    setColour (juce::PopupMenu::highlightedTextColourId, withAlpha (white, 0.95f));
}

void ZelvarLookAndFeel::setDerivedColours()
{
    using namespace KitColourIds;
    const auto white = juce::Colours::white;

    setColour (popupBackdrop, withAlpha (findColour (200), 0.8f));
    setColour (popupOutline, findColour (100));
    setColour (linkText, findColour (1));
    setColour (linkTextHovered, findColour (200));
    setColour (linkFillHovered, findColour (1));
    setColour (linkOutline, findColour (1));

    const auto halfWhite = withAlpha (white, 0.5f);
    const std::array<juce::Colour, numButtonColours> buttonColours {
        findColour (300), findColour (300), findColour (300), findColour (250),
        findColour (300).overlaidWith (halfWhite), findColour (300).overlaidWith (halfWhite),
        findColour (300).overlaidWith (halfWhite), findColour (250).overlaidWith (halfWhite),
        findColour (100), findColour (1), findColour (1), findColour (100),
        findColour (200), findColour (210), findColour (100).darker (0.4f).darker (0.4f),
        findColour (230), findColour (220), findColour (100), findColour (100),
        findColour (1), findColour (1), withAlpha (white, 0.04f), withAlpha (white, 0.05f),
        findColour (190), findColour (200), findColour (210), findColour (210)
    };

    for (int k = 0; k < numButtonColours; ++k)
        setColour (buttonColoursBase + k, buttonColours[static_cast<std::size_t> (k)]);
}

//==============================================================================
void ZelvarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool isMouseDown)
{
    const auto thumbArea = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                               : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    const auto thickness = static_cast<float> (isScrollbarVertical ? width : height);
    const auto thumb = thumbArea.toFloat().reduced (0.3f * thickness);

    if (thumb.isEmpty())
        return;

    const auto active = isMouseOver || isMouseDown;
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

    if (active)
        colour = colour.withMultipliedAlpha (2.0f);

    juce::Path path;
    path.addRoundedRectangle (thumb, thumb.getWidth() * 0.5f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path);
    g.setColour (colour);
    g.fillPath (path);
    g.setColour (colour.contrasting (active ? 0.1f : 0.05f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::Typeface::Ptr ZelvarLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto family = font.getTypefaceName();
    auto& lastAnswer = KitTypefaces::getInstance()->lastAnswer;

    if (! isKitFamily (family))
        lastAnswer = findFace (saira, "Light");
    else if (auto face = findFace (family, font.getTypefaceStyle()))
        lastAnswer = face;

    return lastAnswer;
}

void ZelvarLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = findColour (270);

    if (button.getToggleState())
        colour = (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown) ? findColour (275) : findColour (300);

    if (! button.isEnabled())
        colour = colour.withAlpha (0.3f);

    g.setColour (colour);
    g.setFont (resolveKitFont (getKitFont ("Regular", 12.0f)));
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (21, 0, button.getWidth() - 21, button.getHeight() - 3),
                juce::Justification::centredLeft, true);

    const auto tickSize = juce::jmin (static_cast<float> (button.getHeight()) * 0.75f, 15.0f) * 1.1f;
    drawTickBox (g, button, 4.0f, (static_cast<float> (button.getHeight()) - tickSize) * 0.5f, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ZelvarLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float,
                                     bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                                     bool shouldDrawButtonAsDown)
{
    const auto d = static_cast<float> (component.getHeight() / 2 - 7);
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;

    g.setGradientFill (juce::ColourGradient (black.withAlpha (isEnabled ? 0.3f : 0.25f), 0.0f, 0.0f,
                                             black.withAlpha (isEnabled ? 0.1f : 0.25f), 0.0f, 6.0f, false));
    g.fillRoundedRectangle (6.0f, d + 1.0f, 10.0f, 10.0f, 2.0f);

    g.setColour (white.withAlpha (isEnabled ? 0.1f : 0.05f));
    g.fillRoundedRectangle (7.0f, d + 1.0f, 8.0f, 1.0f, 3.0f);

    auto fill = findColour (210).withAlpha (0.9f);
    auto outline = findColour (195).withAlpha (0.5f);
    const auto accentOutline = findColour (100).overlaidWith (black.withAlpha (0.15f));

    if (! isEnabled)
    {
        fill = juce::Colours::transparentBlack;
        outline = juce::Colours::transparentBlack;
    }
    else if (ticked)
    {
        fill = findColour (100);
        outline = accentOutline;
    }
    else if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
    {
        fill = findColour (100).overlaidWith (black.withAlpha (0.75f));
        outline = accentOutline.withAlpha (0.45f);
    }

    const juce::Rectangle<float> box (8.0f, d + 3.0f, 6.0f, 6.0f);
    g.setColour (fill);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    const juce::Rectangle<float> frame (5.0f, d, 12.0f, 12.0f);
    juce::Path framePath;
    framePath.addRoundedRectangle (frame, 3.0f);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (framePath);
    g.setColour (black.withAlpha (isEnabled ? 0.7f : 0.25f));
    g.drawRoundedRectangle (frame, 3.0f, 1.0f);
}

void ZelvarLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (width - 2), static_cast<float> (height - 2), 4.0f);
}

void ZelvarLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (161, 167, 174).withAlpha (0.1f));
    g.drawRoundedRectangle (1.0f, 1.0f, static_cast<float> (width - 2), static_cast<float> (height - 2), 4.0f, 1.0f);
}

void ZelvarLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                  juce::Colour, bool isOpen, bool)
{
    g.setColour (findColour (KitColourIds::buttonColoursBase));
    drawIcon (g, isOpen ? 0xF078 : 0xF054, getIconFont ("Regular", 15.0f), area.toNearestInt(),
              juce::Justification::centred);
}

//==============================================================================
void ZelvarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (32, 45, 56).overlaidWith (findColour (300).withAlpha (0.15f)));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 3.0f);
    g.setColour (juce::Colour (6, 7, 10).withAlpha (0.5f));
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (width - 2), static_cast<float> (height - 2), 2.0f);
}

void ZelvarLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRoundedRectangle (area.reduced (5, 2).toFloat(), 0.5f);
        return;
    }

    const auto parsed = parsePopupItemText (text);
    auto row = area.withX (area.getX() + 2).withWidth (juce::jmax (0, area.getWidth() - 4));

    auto colour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);

    if (! isActive)
    {
        colour = colour.withMultipliedAlpha (0.4f);
    }
    else if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (row);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    auto font = getKitFont ("Regular", 14.0f).withExtraKerningFactor (0.01f);

    const juce::Rectangle<int> column (row.getX() + 4, row.getY(), juce::jmin (row.getWidth() - 8, 16), row.getHeight());
    auto textArea = row.withLeft (column.getRight());
    auto markColour = findColour (260);

    if (! isActive)
        markColour = markColour.withMultipliedAlpha (0.4f);

    if (icon != nullptr)
    {
        icon->drawWithin (g, column.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        textArea = row.withLeft (column.getRight() + 16);
    }
    else if (isTicked && ! hasSubMenu)
    {
        g.setColour (isActive ? findColour (100) : findColour (260));
        drawIcon (g, 0xF00C, getIconFont ("Regular", 8.0f), column.withTrimmedLeft (3).withTrimmedTop (1),
                  juce::Justification::centredLeft);
    }
    else if (parsed.mark == PopupItemText::Mark::degree)
    {
        g.setColour (markColour);
        drawMarkText (g, parsed.markText, getKitFont ("Regular", 14.0f), column.withWidth (juce::jmax (0, column.getWidth() - 2)),
                      juce::Justification::centred);
    }
    else if (parsed.mark == PopupItemText::Mark::glyphSolid || parsed.mark == PopupItemText::Mark::glyphLight)
    {
        g.setColour (markColour);
        drawMarkText (g, parsed.markText,
                      getIconFont (parsed.mark == PopupItemText::Mark::glyphSolid ? "Solid" : "Light", 8.0f),
                      column.withTrimmedLeft (2), juce::Justification::centredLeft);
    }

    if (hasSubMenu)
    {
        g.setColour (colour);
        drawIcon (g, 0xF105, getIconFont ("Light", 10.0f), textArea, juce::Justification::centredRight);

        if (isTicked)
        {
            font = getKitFont ("Bold", 14.0f).withExtraKerningFactor (0.01f);
            colour = findColour (juce::PopupMenu::highlightedTextColourId);
        }
    }

    textArea = textArea.withTrimmedRight (3);

    if (parsed.hasDetails)
    {
        juce::AttributedString line;
        line.append (parsed.detailName, resolveKitFont (font), colour);
        line.append ("  " + parsed.detailText + "  ",
                     resolveKitFont (getKitFont ("Light", 14.0f).withExtraKerningFactor (0.01f)),
                     colour.withMultipliedBrightness (0.8f));
        line.setJustification (juce::Justification::centredLeft);
        line.setWordWrap (juce::AttributedString::none);
        line.draw (g, textArea.toFloat());
        return;
    }

    g.setColour (parsed.accented ? findColour (100) : colour);
    g.setFont (resolveKitFont (font));
    g.drawText (parsed.shownText, textArea, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = resolveKitFont (font);
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.setColour (colour);
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void ZelvarLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    auto font = getKitFont ("Regular", 14.0f);
    auto text = sectionName;
    auto justification = juce::Justification::bottomLeft;
    auto left = area.getX() + 12;

    if (sectionName.contains ("*"))
    {
        justification = juce::Justification::bottomRight;
    }
    else if (sectionName.contains ("{-}"))
    {
        text = sectionName.fromFirstOccurrenceOf ("}", false, false);
    }
    else
    {
        text = sectionName.toUpperCase();
        font = font.withExtraKerningFactor (0.02f);
        left = area.getX() + 8;
    }

    g.setColour (juce::Colours::white.withAlpha (0.95f));
    g.setFont (resolveKitFont (font));
    g.drawFittedText (text,
                      juce::Rectangle<int> (left, area.getY(), area.getWidth() - 16,
                                            juce::roundToInt (static_cast<float> (area.getHeight()) * 0.8f)),
                      justification, 1);
}

juce::Font ZelvarLookAndFeel::getPopupMenuFont()
{
    return getKitFont ("Light", 14.0f);
}

void ZelvarLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 5;
        return;
    }

    auto font = getPopupMenuFont();

    if (standardMenuItemHeight < 1)
    {
        idealHeight = juce::roundToInt ((font.getHeight() - kitFontSizeOffset) * 1.4f);
    }
    else
    {
        font.setHeight (juce::jmin (font.getHeight(), static_cast<float> (standardMenuItemHeight) / 1.3f));
        idealHeight = standardMenuItemHeight;
    }

    idealWidth = resolveKitFont (font).getStringWidth (text) + idealHeight * 2;
}

juce::Font ZelvarLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPopupMenuFont();
}

//==============================================================================
juce::Rectangle<int> ZelvarLookAndFeel::getTooltipBounds (const juce::String&, juce::Point<int>,
                                                          juce::Rectangle<int> parentArea)
{
    return parentArea;
}

void ZelvarLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.setFont (resolveKitFont (getKitFont ("Regular", 12.0f)));
    g.drawText (formatTooltipText (text), juce::Rectangle<int> (0, 0, width - 8, height),
                juce::Justification::centredRight, true);
}

void ZelvarLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    auto area = header.getLocalBounds();
    const auto outline = header.findColour (juce::TableHeaderComponent::outlineColourId);

    g.setColour (outline);
    g.fillRect (area.removeFromBottom (1));

    g.setColour (header.findColour (juce::TableHeaderComponent::backgroundColourId));
    g.fillRoundedRectangle (area.toFloat(), 2.0f);

    g.setColour (outline);

    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).removeFromRight (1));
}

void ZelvarLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                               const juce::String& columnName, int, int width, int height,
                                               bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (isMouseDown)
    {
        auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);
        g.fillAll (isMouseOver ? highlight.withMultipliedAlpha (0.625f) : highlight);
    }

    juce::Rectangle<int> area (4, 0, width - 8, height);
    const auto sortedForwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto sortedBackwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (sortedForwards || sortedBackwards)
    {
        const auto square = area.removeFromRight (height / 2).toFloat().reduced (2.0f);
        juce::Path arrow;
        arrow.addTriangle (0.0f, sortedForwards ? 1.0f : 0.0f, 0.5f, sortedForwards ? 0.0f : 1.0f,
                           1.0f, sortedForwards ? 1.0f : 0.0f);
        g.setColour (colourOf (0x99000000));
        g.fillPath (arrow, arrow.getTransformToScaleToFit (square, true));
    }

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (resolveKitFont (getKitFont ("Regular", 16.0f)));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}
} // namespace zelvar
