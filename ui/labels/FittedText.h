#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of text drawn whole where our typefaces run wider or deeper than the space given.

    Too wide, it is squeezed horizontally down to Theme::minimumTextSqueeze, and when that is not
    enough it is also set smaller. Its ink is kept inside the room the text may show in (the row
    or the component, which clips it): a descender or an accent that would poke out moves the text
    in, and ink taller than the room sets the text smaller. Only a text that does not fit at
    smallestHeightShare of its height ends in an ellipsis.
*/
namespace FittedText
{
inline constexpr float smallestHeightShare = 0.6f;

/** The glyphs of the text laid out in the area, their ink within the room. */
juce::GlyphArrangement arrange (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification justification, juce::Rectangle<int> room);

/** Draws the text in the area with the graphics' current font, its ink inside the room. */
void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
           juce::Rectangle<int> room);

/** Draws the text in the area, its ink inside the area. */
inline void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    draw (g, text, area, justification, area);
}
} // namespace FittedText
