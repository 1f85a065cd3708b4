#include "tests/editor/support/GraphTestRig.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "ui/theme/Theme.h"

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

// Two nodes on one spot: whichever band is selected is drawn over the other and takes the press,
// whatever the order of the bands.
TEST (EQGraphRouting, TheSelectedNodeIsDrawnOnTopAndTakesThePressWhereNodesOverlap)
{
    struct Case { int selected, other; };

    for (const auto [selected, other] : { Case { 3, 4 }, Case { 4, 3 }, Case { 0, 5 } })
    {
        GraphTestRig rig;

        for (const auto band : { selected, other })
            rig.setBand (band, { { "power_", 1.0f }, { "filter_mode_", 6.0f }, { "node_center_", 1000.0f }, { "gain_", 18.0f } });

        auto& state = rig.processor.getParameterManager().getValueTreeState().state;
        state.setProperty ("selected_bank_index", selected, nullptr);
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return rig.graph->getNode (selected).isSelected(); }, 2000));
        rig.graph->runFullUpdate();
        ZelvarTest::TestWindow window (*rig.graph);

        const auto centre = rig.graph->getNodeCentre (selected);
        ASSERT_LT (centre.getDistanceFrom (rig.graph->getNodeCentre (other)), 0.5f);

        // The selected node's box is lit; a box corner beside the number shows whose box is on top
        // (under the analyser's faint veil, so nearer the lit colour than the unlit one).
        const auto image = ZelvarTest::render (*rig.graph);
        const auto shown = ZelvarTest::pixelAt (image, (centre + juce::Point<float> (-8.0f, 8.0f)).toInt());
        EXPECT_LT (ZelvarTest::colourDistance (shown, Theme::buttonOn), ZelvarTest::colourDistance (shown, Theme::buttonOff))
            << "band " << selected << " selected over band " << other << ": 0x" << shown.toDisplayString (true);

        window.press (centre);
        window.release (centre);
        EXPECT_EQ ((int) state.getProperty ("selected_bank_index"), selected) << "band " << selected << " selected over band " << other;
    }
}
