#include "tests/editor/support/GraphTestRig.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

// The same gestures as the node tests, sent through a window so JUCE routes them: to the node
// under the pointer (its number button lets clicks through), then to the graph listening to it.

namespace
{
using ZelvarTest::GraphTestRig;
} // namespace

TEST (EQGraphRouting, ADragThroughTheWindowMovesTheNodeUnderThePointer)
{
    GraphTestRig rig;
    rig.setBand (3, "filter_mode_", 6.0f);
    rig.graph->runFullUpdate();
    ZelvarTest::TestWindow window (*rig.graph);

    const auto from = rig.graph->getNodeCentre (3);
    const auto to = juce::Point<float> (rig.graph->frequencyToX (2000.0f), rig.graph->decibelsToY (-9.0f));
    window.press (from);
    window.dragTo ((from + to) * 0.5f);
    window.dragTo (to);
    window.release (to);

    EXPECT_NEAR (rig.getBand (3, "node_center_"), 2000.0f, 4.0f);
    EXPECT_NEAR (rig.getBand (3, "gain_"), -9.0f, 0.051f);
    EXPECT_EQ ((int) rig.processor.getParameterManager().getValueTreeState().state.getProperty ("selected_bank_index"), 3);
}

TEST (EQGraphRouting, CommandClickAndTheWheelReachTheNodeOnce)
{
    GraphTestRig rig;
    rig.setBand (1, { { "power_", 1.0f }, { "q_fact_", 50.0f }, { "node_center_", 3000.0f } });
    rig.graph->runFullUpdate();
    ZelvarTest::TestWindow window (*rig.graph);
    const auto centre = rig.graph->getNodeCentre (1);

    window.click (centre, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (rig.getBand (1, "power_"), 0.0f);

    // The node passes the wheel on to its parent as well: it still counts once.
    window.wheel (centre, 0.0f, 0.05f);
    EXPECT_NEAR (rig.getBand (1, "q_fact_"), 50.2f, 1.0e-3f);

    window.doubleClick (centre);
    EXPECT_NEAR (rig.getBand (1, "node_center_"), BandParameterSet::getDefaultFrequency (1), 0.05f);
}
