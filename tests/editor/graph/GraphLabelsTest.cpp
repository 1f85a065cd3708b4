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
        EXPECT_TRUE (endsInALetter (image, { 0, y - 10, 30, 20 })) << level << " dB, left";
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
