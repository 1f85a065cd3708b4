#include "ui/layout/FloatBoundsComponent.h"
#include "ui/layout/Scalable.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

namespace
{
struct ScalableBox : public juce::Component, public Scalable
{
    void resized() override { ++resizes; }
    int resizes = 0;
};

struct PlainBox : public juce::Component
{
};

/** A tree of scalable and plain boxes: root > a > a1, root > plain > p1 (scalable). */
struct ScaleTree : public ::testing::Test
{
    ScaleTree()
    {
        root.addChildComponent (a);
        a.addChildComponent (a1);
        root.addChildComponent (plain);
        plain.addChildComponent (p1);
        resetCounts();
    }

    void resetCounts() { root.resizes = a.resizes = a1.resizes = p1.resizes = 0; }

    ScalableBox root, a, a1, p1;
    PlainBox plain;
};

TEST_F (ScaleTree, ANewScaleReachesScalableDescendantsThroughScalableParentsOnly)
{
    root.setScale (1.5f);

    EXPECT_EQ (a.scale, 1.5f);
    EXPECT_EQ (a1.scale, 1.5f);
    EXPECT_EQ (p1.scale, 1.0f);   // its parent is not scalable
    EXPECT_EQ (root.resizes, 1);
    EXPECT_EQ (a.resizes, 1);
    EXPECT_EQ (a1.resizes, 1);
    EXPECT_EQ (p1.resizes, 0);
}

TEST_F (ScaleTree, TheCurrentScaleChangesNothingButNaNAlwaysCountsAsNew)
{
    root.setScale (1.0f);
    EXPECT_EQ (root.resizes + a.resizes + a1.resizes, 0);

    root.setScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (a1.scale));
    EXPECT_EQ (a1.resizes, 1);

    root.setScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (a1.resizes, 2);
}

TEST_F (ScaleTree, AChildAlreadyAtTheScaleStopsThePropagationBelowIt)
{
    a.setScale (2.0f);
    a1.scale = 3.0f;   // out of step below a
    resetCounts();

    root.setScale (2.0f);
    EXPECT_EQ (root.resizes, 1);
    EXPECT_EQ (a.resizes, 0);
    EXPECT_EQ (a1.scale, 3.0f);
}

TEST (ScalableWithoutComponent, TakesTheScaleAndReachesNothingItHolds)
{
    // A scalable that is no component has no children: the scale goes no further, even to a
    // scalable component it owns (that one is reached only through a component tree).
    struct Holder : public Scalable
    {
        ScalableBox owned;
    } holder;

    holder.setScale (0.75f);
    EXPECT_EQ (holder.scale, 0.75f);
    EXPECT_EQ (holder.owned.scale, 1.0f);
    EXPECT_EQ (holder.owned.resizes, 0);
}

struct FloatBoundsCase
{
    juce::Rectangle<float> requested;
    juce::Rectangle<int> integerBounds;
};

TEST (FloatBoundsComponentTest, IntegerBoundsGrowByAPixelEachSideAndTheRequestIsKeptInLocalCoordinates)
{
    const FloatBoundsCase cases[] = {
        { { 10.3f, 20.7f, 5.2f, 5.2f }, { 9, 20, 7, 7 } },
        { { 0.0f, 0.0f, 10.0f, 4.0f }, { -1, -1, 12, 6 } },
        { { -3.6f, 2.4f, 0.4f, 1.6f }, { -5, 1, 2, 4 } },
        { { 5.0f, 5.0f, -5.0f, -2.6f }, { 4, 4, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested.toString());
        FloatBoundsComponent node;
        node.setFloatBounds (c.requested);
        EXPECT_EQ (node.getBounds(), c.integerBounds);

        // The request, back in the node's own coordinates (widths below zero come back as asked).
        const auto local = node.getFloatBounds();
        EXPECT_NEAR (local.getX(), c.requested.getX() - (float) c.integerBounds.getX(), 1.0e-5f);
        EXPECT_NEAR (local.getY(), c.requested.getY() - (float) c.integerBounds.getY(), 1.0e-5f);
        EXPECT_NEAR (local.getWidth(), c.requested.getWidth(), 1.0e-5f);
        EXPECT_NEAR (local.getHeight(), c.requested.getHeight(), 1.0e-5f);
    }

    FloatBoundsComponent node;
    node.setFloatBounds ({ 10.3f, 20.7f, 5.2f, 5.2f });
    EXPECT_NEAR (node.getFloatBounds().getX(), 1.3f, 1.0e-5f);
    EXPECT_NEAR (node.getFloatBounds().getY(), 0.7f, 1.0e-5f);
}
} // namespace
