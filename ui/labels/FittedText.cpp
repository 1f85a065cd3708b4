#include "ui/labels/FittedText.h"

#include "ui/theme/Theme.h"

namespace FittedText
{
namespace
{
juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                               juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, static_cast<float> (area.getX()), static_cast<float> (area.getY()),
                          static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight()),
                          justification, 1, Theme::minimumTextSqueeze);
    return glyphs;
}

juce::Rectangle<float> inkOf (juce::GlyphArrangement& glyphs)
{
    juce::Rectangle<float> ink;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path outline;
        glyphs.getGlyph (i).createPath (outline);

        if (! outline.isEmpty())
            ink = ink.isEmpty() ? outline.getBounds() : ink.getUnion (outline.getBounds());
    }

    return ink;
}
} // namespace

juce::GlyphArrangement arrange (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification justification, juce::Rectangle<int> room)
{
    const auto width = static_cast<float> (area.getWidth());
    const auto squeezedWidth = font.getStringWidthFloat (text.trim()) * Theme::minimumTextSqueeze;
    auto share = squeezedWidth > width && squeezedWidth > 0.0f ? 0.99f * width / squeezedWidth : 1.0f;

    auto glyphs = layOut (font.withHeight (font.getHeight() * juce::jmax (smallestHeightShare, share)), text, area, justification);
    auto ink = inkOf (glyphs);
    const auto roomHeight = static_cast<float> (room.getHeight());

    if (ink.getHeight() > roomHeight && ink.getHeight() > 0.0f)
    {
        share = juce::jmin (share, share * 0.98f * roomHeight / ink.getHeight());
        glyphs = layOut (font.withHeight (font.getHeight() * juce::jmax (smallestHeightShare, share)), text, area, justification);
        ink = inkOf (glyphs);
    }

    // The ink moves in as far as it must, the top edge winning when it is taller than the room.
    const auto top = static_cast<float> (room.getY()), bottom = static_cast<float> (room.getBottom());
    auto shift = 0.0f;

    if (ink.getBottom() > bottom)
        shift = bottom - ink.getBottom();

    if (ink.getY() + shift < top)
        shift = top - ink.getY();

    if (shift != 0.0f)
        glyphs.moveRangeOfGlyphs (0, -1, 0.0f, shift);

    return glyphs;
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
           juce::Rectangle<int> room)
{
    arrange (g.getCurrentFont(), text, area, justification, room).draw (g);
}
} // namespace FittedText
