#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace ZelvarTest
{
/** What a paint drew as text: each run of glyphs on one baseline in one font, read back into
    characters, and whether the renderer's clip cut any of its glyphs' outlines.

    It paints through the software renderer into an image as usual and notes every glyph on the
    way, so it sees texts however they were drawn (labels, fitted text, attributed strings), and it
    sees what the user sees: an ellipsis put in by the layout shows as the run ending in "...",
    and a glyph that lies partly outside the clip of its paint is cut.
*/
class DrawnTexts
{
public:
    struct Run
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> bounds;  // the glyph outlines, in the coordinates of their paint
        bool clipped = false;

        bool endsInEllipsis() const { return text.endsWith ("..."); }
    };

    /** Paints the component (and its children) at the scale, as a window of that scale shows it. */
    static std::vector<Run> of (juce::Component& component, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale)), true);
        Recorder recorder (image);
        {
            juce::Graphics g (recorder);
            g.addTransform (juce::AffineTransform::scale (scale));
            component.paintEntireComponent (g, false);
        }
        return recorder.takeRuns();
    }

private:
    class Recorder : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        explicit Recorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

        void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
        {
            const auto& font = getFont();
            juce::Path outline;

            if (auto typeface = font.getTypefacePtr())
                typeface->getOutlineForGlyph (glyphNumber, outline);

            // The renderer sizes a glyph's outline by the font's height and squeeze, then places it.
            const auto placed = juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                                    .followedBy (transform);
            const auto bounds = outline.getBoundsTransformed (placed);
            const auto clip = getClipBounds().toFloat().expanded (0.75f);
            const auto cut = ! bounds.isEmpty() && ! clip.contains (bounds);

            // Glyphs of one layout share a baseline in one user space; a new text starts a new run.
            const auto baseline = juce::Point<float> (transform.getTranslationX(), transform.getTranslationY());
            const auto continues = ! runs.empty() && runs.back().font == font && std::abs (lastBaseline.y - baseline.y) < 0.01f
                                   && baseline.x > lastBaseline.x && baseline.x - lastRight < 2.5f * font.getHeight();

            if (! continues)
                runs.push_back ({ {}, font, bounds, false });

            auto& run = runs.back();

            // Spaces draw nothing: a gap wider than a thin space stands for one.
            if (continues && baseline.x - lastRight > 0.2f * font.getHeight())
                run.text << " ";

            run.text << characterOf (font, glyphNumber);
            run.bounds = run.bounds.getUnion (bounds);
            run.clipped = run.clipped || cut;
            lastBaseline = baseline;
            lastRight = bounds.getRight();

            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
        }

        std::vector<Run> takeRuns() { return std::move (runs); }

    private:
        static juce::String characterOf (const juce::Font& font, int glyphNumber)
        {
            auto& table = tables[font.getTypefaceName() + "/" + font.getTypefaceStyle()];

            if (table.empty())
            {
                for (juce::juce_wchar c = 32; c < 127; ++c)
                    addCharacter (table, font, c);

                for (const auto c : { 0x266F, 0x266D, 0x2013, 0x2014, 0x00B0, 0x00B1 })
                    addCharacter (table, font, (juce::juce_wchar) c);
            }

            const auto found = table.find (glyphNumber);
            return found != table.end() ? juce::String::charToString (found->second) : juce::String ("?");
        }

        static void addCharacter (std::map<int, juce::juce_wchar>& table, const juce::Font& font, juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

            if (glyphs.size() == 1)
                table.emplace (glyphs.getFirst(), c);
        }

        std::vector<Run> runs;
        juce::Point<float> lastBaseline;
        float lastRight = 0.0f;
        static inline std::map<juce::String, std::map<int, juce::juce_wchar>> tables;
    };
};
} // namespace ZelvarTest
