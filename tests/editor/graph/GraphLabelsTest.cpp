#include "tests/editor/support/GraphTestRig.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

namespace
{
using ZelvarTest::GraphTestRig;

// Label glyphs are white on the dark plot; the grid lines through the labels stay well below this.
constexpr int labelInkTolerance = 90;

/** Whether the right-most glyph of the label in the box rises above the bottom of the text: a
    "B" or "z" does, the dots of a text cut short with "..." do not.
*/
::testing::AssertionResult endsInALetter (const juce::Image& image, juce::Rectangle<int> box)
{
    const auto ink = ZelvarTest::inkBounds (image, box, Theme::graphBackground, labelInkTolerance);

    if (ink.isEmpty())
        return ::testing::AssertionFailure() << "no text in " << box.toString();

    const auto lastColumns = ink.withLeft (ink.getRight() - 2);
    const auto lastInk = ZelvarTest::inkBounds (image, lastColumns, Theme::graphBackground, labelInkTolerance);

    if (lastInk.getY() < ink.getY() + ink.getHeight() / 2)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the text in " << box.toString() << " ends low, in dots (ink " << ink.toString()
                                         << ", last glyph " << lastInk.toString() << ")";
}
} // namespace

TEST (EQGraphLabels, GainAndFrequencyLabelsReadInFullWithTheProductTypeface)
{
    GraphTestRig rig;
    const auto image = ZelvarTest::render (*rig.graph);
    const auto plot = rig.graph->getPlot();
    const auto plotRight = (int) (plot.getX() + plot.getWidth());

    for (const auto level : { 18.0f, 12.0f, -12.0f, -18.0f })
    {
        const auto y = (int) rig.graph->decibelsToY (level);
        EXPECT_TRUE (endsInALetter (image, { 0, y - 10, 40, 20 })) << level << " dB, left";
        EXPECT_TRUE (endsInALetter (image, { plotRight - 50, y - 10, 30, 20 })) << level << " dB, right";
    }

    for (const auto hz : { 120.0f, 200.0f, 500.0f, 10000.0f })
    {
        const auto x = (int) rig.graph->frequencyToX (hz);
        const auto box = juce::Rectangle<int> (x - 20, (int) (plot.getY() + plot.getHeight()) - 50, 40, 40)
                             .constrainedWithin (plot.toNearestInt());
        EXPECT_TRUE (endsInALetter (image, box)) << hz << " Hz";
    }
}

// The grid lines stop short of every label: on a line's rows the
// pixels just before and just after a label's text show the plain background.
TEST (EQGraphLabels, GridLinesStopShortOfTheLabels)
{
    GraphTestRig rig;
    const auto image = ZelvarTest::render (*rig.graph);
    const auto plot = rig.graph->getPlot();
    const auto plotRight = (int) (plot.getX() + plot.getWidth());
    const auto lineColour = Theme::graphBackground.overlaidWith (Theme::graphGrid);
    ASSERT_GT (ZelvarTest::colourDistance (lineColour, Theme::graphBackground), 30);

    const auto expectGapsBeside = [&] (juce::Rectangle<int> box, bool horizontal, float linePosition, const juce::String& what)
    {
        const auto ink = ZelvarTest::inkBounds (image, box, Theme::graphBackground, labelInkTolerance);
        ASSERT_FALSE (ink.isEmpty()) << what;
        // A line at a fractional position covers most of the row it rounds to.
        const auto line = juce::roundToInt (linePosition);

        // Where the line runs, one pixel before the text and one after it.
        const auto before = horizontal ? juce::Point<int> (ink.getX() - 2, line) : juce::Point<int> (line, ink.getY() - 2);
        const auto after = horizontal ? juce::Point<int> (ink.getRight() + 1, line) : juce::Point<int> (line, ink.getBottom() + 1);

        for (const auto spot : { before, after })
            EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, spot), Theme::graphBackground, 8))
                << what << ": the line runs into the label at " << spot.toString();
    };

    // (The flat curve lies on the 0 dB line, through its labels, and hides what the line does there.)
    for (const auto level : { 18.0f, 12.0f, 6.0f, -6.0f, -12.0f, -18.0f })
    {
        const auto y = rig.graph->decibelsToY (level);
        expectGapsBeside ({ 0, (int) y - 10, 40, 20 }, true, y, juce::String (level) + " dB, left");
        expectGapsBeside ({ plotRight - 50, (int) y - 10, 30, 20 }, true, y, juce::String (level) + " dB, right");
    }

    for (const auto hz : { 40.0f, 1000.0f, 10000.0f })
    {
        const auto x = (float) (int) rig.graph->frequencyToX (hz);
        const auto box = juce::Rectangle<int> ((int) x - 20, (int) (plot.getY() + plot.getHeight()) - 50, 40, 40)
                             .constrainedWithin (plot.toNearestInt());
        expectGapsBeside (box, false, x, juce::String (hz) + " Hz");
    }
}
