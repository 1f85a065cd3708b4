#include "ui/kit/ZelvarButton.h"

namespace zelvar
{
namespace
{
const auto softWhite = juce::Colours::white.withAlpha (0.8f);
const auto brightWhite = juce::Colours::white.withAlpha (0.95f);

void drawPlateShadows (juce::Graphics& g, const juce::Path& path, juce::Colour accent, float lightAlpha, float darkAlpha)
{
    const auto light = juce::Colours::white.overlaidWith (accent.withAlpha (0.07f)).withAlpha (lightAlpha);
    juce::DropShadow (light, 1, { -1, -1 }).drawForPath (g, path);
    juce::DropShadow (juce::Colours::black.withAlpha (darkAlpha), 1, { 1, 1 }).drawForPath (g, path);
}
} // namespace

ZelvarButton::ZelvarButton (const juce::String& styleName)
    : style (styleName)
{
    setLookAndFeel (&ownLookAndFeel);
    font = getKitFont();

    for (int k = 0; k < KitColourIds::numButtonColours; ++k)
        colours[static_cast<std::size_t> (k)] = ownLookAndFeel.findColour (KitColourIds::buttonColoursBase + k);

    setLook (styleName);
}

ZelvarButton::~ZelvarButton()
{
    setLookAndFeel (nullptr);
}

void ZelvarButton::setLook (const juce::String& styleName)
{
    auto paletteText = [this] (int normal, int pointedAt, int on)
    {
        normalText = getPaletteColour (normal);
        pointedAtText = getPaletteColour (pointedAt);
        onText = getPaletteColour (on);
    };

    auto whiteText = [this] (juce::Colour on)
    {
        normalText = softWhite;
        pointedAtText = brightWhite;
        onText = on;
    };

    paletteText (0, 4, 8);

    if (styleName == "dark" || styleName == "darkselectable")
    {
        background = Background::boxedDark;
        hasOnColours = styleName == "darkselectable";
    }
    else if (styleName == "darkselectablealwayson")
    {
        hasOnColours = true;
        alwaysOn = true;
    }
    else if (styleName == "selectable")
    {
        hasOnColours = true;
        paletteText (2, 6, 10);
    }
    else if (styleName == "draggable")
    {
        hasOnColours = true;
        paletteText (1, 5, 9);
    }
    else if (styleName == "nobackground" || styleName == "nobackground2" || styleName == "nobackgroundMultiline")
    {
        background = Background::none;
        drawsBlock = styleName == "nobackgroundMultiline";
        bottomInset = 0;
        paletteText (3, 7, 11);
    }
    else if (styleName == "nobackgroundalwayson" || styleName == "nobackgroundorange")
    {
        background = Background::none;
        whiteText (ownLookAndFeel.findColour (styleName == "nobackgroundalwayson" ? KitColourIds::accent : KitColourIds::orange));
    }
    else if (styleName == "nobackgroundraised")
    {
        background = Background::raisedPlate;
        bottomInset = 0;
        paletteText (3, 7, 11);
    }
    else if (styleName == "zelvar2bt1" || styleName == "zelvar2bt2")
    {
        background = Background::shadowedPlate;
        plate = styleName == "zelvar2bt1" ? Plate::accentGradient : Plate::paletteGradient;
        bottomInset = 0;
        whiteText (getPaletteColour (11));
    }
    else if (styleName == "zelvar2bt3")
    {
        background = Background::boxedDark;
        hasOnColours = true;
        bottomInset = 0;
        whiteText (getPaletteColour (11));
    }
    else if (styleName == "zelvar2bt4")
    {
        background = Background::shadowedPlate;
        plate = Plate::boxGradient;
        bottomInset = 0;
        normalText = softWhite;
    }
    else if (styleName == "zelvarRound")
    {
        background = Background::roundPlate;
        bottomInset = 0;
    }
}

juce::Colour ZelvarButton::textColour (bool highlighted, bool down) const
{
    if (getToggleState() && isEnabled())
        return onText;

    if (highlighted && ! down && isEnabled())
        return pointedAtText;

    return normalText;
}

std::vector<ZelvarButton::TextLine> ZelvarButton::getTextLines() const
{
    const auto area = getLocalBounds().withTrimmedBottom (bottomInset);

    if (drawsBlock)
        return { { getButtonText(), area, juce::Justification (textJustification) } };

    auto lines = juce::StringArray::fromTokens (getButtonText(), "\n", {});

    if (lines.isEmpty())
        lines.add ({});

    const auto count = lines.size();
    const auto lineHeight = area.getHeight() / count;
    std::vector<TextLine> result;

    for (int i = 0; i < count; ++i)
    {
        const auto top = area.getY() + i * lineHeight;
        const auto lineText = lines[i].trim();

        if (i == 0)
            result.push_back ({ lineText, { area.getX(), top + 6, area.getWidth(), lineHeight - 6 }, juce::Justification::centredBottom });
        else if (i == count - 1)
            result.push_back ({ lineText, { area.getX(), top, area.getWidth(), lineHeight - 6 }, juce::Justification::centredTop });
        else
            result.push_back ({ lineText, { area.getX(), top, area.getWidth(), lineHeight }, juce::Justification::centred });
    }

    return result;
}

void ZelvarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    switch (background)
    {
        case Background::boxed:
        case Background::boxedDark:     paintBoxed (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown); break;
        case Background::shadowedPlate: paintShadowedPlate (g); break;
        case Background::raisedPlate:   paintRaisedPlate (g); break;
        case Background::roundPlate:    paintRoundPlate (g); break;
        case Background::none:          break;
    }

    if (fitTextToWidth)
        font = fitFontToWidth (font, static_cast<float> (getWidth() - 6), 10.0f, getButtonText());

    font = font.withExtraKerningFactor (0.02f);

    g.setColour (textColour (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.setFont (resolveKitFont (font));

    for (const auto& line : getTextLines())
    {
        if (drawsBlock)
            g.drawFittedText (line.text, line.area, line.justification, juce::jmax (1, line.area.getHeight()), 1.0f);
        else
            g.drawText (line.text, line.area, line.justification, true);
    }
}

void ZelvarButton::paintBoxed (juce::Graphics& g, bool highlighted, bool down)
{
    const auto dark = background == Background::boxedDark;
    const auto outline = getPaletteColour (dark ? 23 : 12);
    auto fill = getPaletteColour (dark ? 24 : 13);
    auto top = getPaletteColour (dark ? 25 : 15);
    auto bottom = getPaletteColour (dark ? 26 : 16);

    if (getToggleState() || alwaysOn)
    {
        if (hasOnColours)
        {
            fill = getPaletteColour (14);
            top = getPaletteColour (17);
            bottom = getPaletteColour (18);
        }
    }
    else if (highlighted && ! down)
    {
        top = top.overlaidWith (getPaletteColour (21));
        bottom = bottom.overlaidWith (getPaletteColour (21));
    }

    const auto box = getLocalBounds().reduced (1).toFloat();
    g.setColour (outline);
    g.drawRoundedRectangle (box, 2.0f, 1.0f);

    g.setColour (fill);
    g.fillRoundedRectangle (box, 2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, static_cast<float> (getHeight()) * 0.5f));
    g.fillRoundedRectangle (box, 2.0f);

    g.setColour (getPaletteColour (22));
    g.fillRoundedRectangle (2.0f, 1.0f, static_cast<float> (getWidth() - 4), 1.0f, 2.0f);
}

void ZelvarButton::paintShadowedPlate (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto accent = ownLookAndFeel.findColour (KitColourIds::accent);

    juce::Path path;
    path.addRoundedRectangle (bounds.reduced (1.0f), 6.0f);
    drawPlateShadows (g, path, accent, 0.07f, 0.3f);

    juce::Colour top, bottom;

    switch (plate)
    {
        case Plate::accentGradient:
            top = ownLookAndFeel.findColour (400).withAlpha (0.35f);
            bottom = ownLookAndFeel.findColour (400).withAlpha (0.27f);
            break;
        case Plate::paletteGradient:
            top = ownLookAndFeel.findColour (50);
            bottom = ownLookAndFeel.findColour (51);
            break;
        case Plate::boxGradient:
            top = getPaletteColour (15);
            bottom = getPaletteColour (16);
            break;
    }

    const auto face = bounds.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, bounds.getHeight()));
    g.fillRoundedRectangle (face, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (plate == Plate::accentGradient ? 0.1f : 0.07f));
    g.drawRoundedRectangle (face, 3.0f, 0.5f);
}

void ZelvarButton::paintRaisedPlate (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    juce::Path path;
    path.addRoundedRectangle (bounds.reduced (3.0f), 10.0f);
    drawPlateShadows (g, path, ownLookAndFeel.findColour (KitColourIds::accent), 0.11f, 0.24f);

    const auto face = bounds.reduced (5.0f);
    g.setColour (ownLookAndFeel.findColour (400).withAlpha (0.05f));
    g.drawRoundedRectangle (face, 10.0f, 0.5f);
    g.setColour (ownLookAndFeel.findColour (71).withAlpha (0.8f));
    g.fillRoundedRectangle (face, 10.0f);
}

void ZelvarButton::paintRoundPlate (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto darkShadow = juce::Colours::black.withAlpha (0.16f);

    juce::Path path;
    path.addRoundedRectangle (bounds.reduced (2.0f), 8.0f);
    drawPlateShadows (g, path, ownLookAndFeel.findColour (KitColourIds::accent), 0.08f, 0.16f);

    const auto face = bounds.reduced (4.0f);
    g.setColour (darkShadow);
    g.drawRoundedRectangle (face, 8.0f, 0.5f);
    g.setColour (ownLookAndFeel.findColour (71).withAlpha (0.8f));
    g.fillRoundedRectangle (face, 8.0f);
}

void ZelvarButton::enablementChanged()
{
    setAlpha (isEnabled() ? 1.0f : 0.35f);
    BasicZelvarTextButton::enablementChanged();
}
} // namespace zelvar
