#include "tests/editor/support/GraphTestRig.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ZelvarTest::GraphTestRig;

constexpr float openingScale = 0.845f;

/** The graph in a window under the editor's opening scale, so its areas fall between pixels. */
struct GraphInWindow
{
    GraphInWindow()
    {
        auto& graph = *rig.graph;
        graph.setTransform (juce::AffineTransform::scale (openingScale).translated (0.4f, 0.3f));
        parent.setSize ((int) std::ceil ((float) GraphTestRig::graphWidth * openingScale) + 1,
                        (int) std::ceil ((float) GraphTestRig::graphHeight * openingScale) + 1);
        parent.addAndMakeVisible (graph);
    }

    /** The graph's own area in the window's coordinates. */
    juce::Rectangle<int> inWindow (juce::Rectangle<float> area) const
    {
        return area.transformedBy (rig.graph->getTransform()).getSmallestIntegerContainer();
    }

    GraphTestRig rig;
    juce::Component parent;
};
} // namespace

TEST (GraphDrawing, ACurveThatMovesRepaintsItsOwnAreaAndThatAreaGivesTheWholeNewFrame)
{
    struct Case
    {
        const char* name;
        int band;
        std::initializer_list<std::pair<const char*, float>> settings;
        float untouchedAboveDb;   // nothing above this level is repainted
    };

    for (const auto& c : { Case { "a peak rises", 2, { { "filter_mode_", 4.0f }, { "node_center_", 400.0f }, { "gain_", 6.0f } }, 8.0f },
                           Case { "a cut deepens", 4, { { "filter_mode_", 4.0f }, { "node_center_", 3000.0f }, { "gain_", -9.0f } }, 2.0f } })
    {
        SCOPED_TRACE (c.name);
        GraphInWindow setup;
        auto& graph = *setup.rig.graph;
        ZelvarTest::TestWindow window (setup.parent);
        auto frame = ZelvarTest::render (window);
        window.clearRepaints();

        setup.rig.setBand (c.band, { { "power_", 1.0f } });
        setup.rig.setBand (c.band, c.settings);
        graph.runFullUpdate();

        const auto areas = window.getRepaintedAreas();
        ASSERT_FALSE (areas.isEmpty());

        // Above the curve and its node, and below the keyboard, the graph stays as it was.
        const auto plot = graph.getPlot();
        const auto top = (float) graph.getKeyboard().getBottom() + 2.0f;
        const auto untouched = juce::Rectangle<float>::leftTopRightBottom (plot.getX(), top, plot.getRight(),
                                                                           graph.decibelsToY (c.untouchedAboveDb) - EQGraph::nodeSize);
        EXPECT_FALSE (areas.intersectsRectangle (setup.inWindow (untouched)));

        ZelvarTest::renderOnly (frame, window, areas);
        EXPECT_EQ (ZelvarTest::differingPixels (frame, ZelvarTest::render (window)), 0);
    }
}

TEST (GraphDrawing, TheBackgroundGridAndLabelsAreDrawnOncePerSizeAndScale)
{
    GraphInWindow setup;
    auto& graph = *setup.rig.graph;
    ZelvarTest::TestWindow window (setup.parent);

    for (int frame = 0; frame < 3; ++frame)
        ZelvarTest::render (window);

    EXPECT_EQ (graph.getBackdropRenderCount(), 1);

    // Another gain curve leaves the layers under it alone.
    setup.rig.setBand (1, { { "power_", 1.0f }, { "gain_", 4.0f } });
    graph.runFullUpdate();
    ZelvarTest::render (window);
    EXPECT_EQ (graph.getBackdropRenderCount(), 1);

    graph.setTransform (juce::AffineTransform::scale (0.7f));
    ZelvarTest::render (window);
    EXPECT_EQ (graph.getBackdropRenderCount(), 2);

    graph.setSize (GraphTestRig::graphWidth - 100, GraphTestRig::graphHeight);
    ZelvarTest::render (window);
    EXPECT_EQ (graph.getBackdropRenderCount(), 3);
}
