#include "tests/editor/support/GraphTestRig.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using ZelvarTest::GraphTestRig;
using ZelvarTest::NodeMouse;

const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

/** Records the host's view of parameter edits: every change must fall inside a gesture. */
struct GestureRecorder : public juce::AudioProcessorListener
{
    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)  { processor.addListener (this); }
    ~GestureRecorder() override                                         { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;

        if (open[index] <= 0)
            outsideGesture.push_back (processor.getParameters()[index]->getName (64));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { ++open[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override    { --open[index]; }

    bool allClosed() const
    {
        for (const auto& entry : open)
            if (entry.second != 0)
                return false;

        return true;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> open;
    std::vector<juce::String> outsideGesture;
    int changes = 0;
};

float selectedBankIndex (GraphTestRig& rig)
{
    return (float) (int) rig.processor.getParameterManager().getValueTreeState().state.getProperty ("selected_bank_index", -1);
}
} // namespace

TEST (EQGraphNodes, DefaultNodesSitOnTheirFrequencyAndLevel)
{
    GraphTestRig rig;

    for (int band = 0; band < EQGraph::numBands; ++band)
    {
        rig.processor.getParameterManager().resetParameterToDefault ("node_center_" + juce::String (band));
        rig.processor.getParameterManager().resetParameterToDefault ("gain_" + juce::String (band));
        rig.processor.getParameterManager().resetParameterToDefault ("filter_mode_" + juce::String (band));
    }

    rig.graph->runFullUpdate();
    const auto plot = rig.graph->getPlot();
    EXPECT_EQ (plot, juce::Rectangle<float> (3.0f, 3.0f, 1312.0f, 758.0f));

    for (int band = 0; band < EQGraph::numBands; ++band)
    {
        // Default frequency 20 * 1000^((b + 1) / 7) sits at (b + 1) / 7 of the plot; gain 0 dB in the middle.
        const auto centre = rig.graph->getNodeCentre (band);
        EXPECT_NEAR (centre.x, plot.getX() + plot.getWidth() * (float) (band + 1) / 7.0f, 0.01f) << band;
        EXPECT_NEAR (centre.y, plot.getCentreY(), 0.01f) << band;
        EXPECT_NEAR (rig.graph->getNode (band).getFloatBounds().getWidth(), 26.0f, 1.0e-4f);
    }
}

TEST (EQGraphNodes, CutNodesShowTheirQAsHeight)
{
    GraphTestRig rig;
    rig.setBand (0, { { "filter_mode_", 0.0f }, { "q_fact_", 100.0f } });
    rig.setBand (1, { { "filter_mode_", 1.0f }, { "q_fact_", 0.0f } });
    rig.setBand (2, { { "filter_mode_", 0.0f }, { "q_fact_", 50.0f }, { "gain_", 12.0f } });
    rig.graph->runFullUpdate();

    // The gain range is +-18 dB: top Q puts the node at the +18 dB line, Q 0 at -18 dB, Q 50 % at 0 dB.
    EXPECT_NEAR (rig.graph->getNodeCentre (0).y, rig.graph->decibelsToY (18.0f), 0.01f);
    EXPECT_NEAR (rig.graph->getNodeCentre (1).y, rig.graph->decibelsToY (-18.0f), 0.01f);
    EXPECT_NEAR (rig.graph->getNodeCentre (2).y, rig.graph->decibelsToY (0.0f), 0.01f);
}

struct DragCase
{
    const char* name;
    int mode;
    float toX, toY;             // in plot proportions; beyond 0..1 is past the edges
    float expectedHz, expectedGain, expectedQ;
};

class EQGraphDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P (EQGraphDrag, NodeDraggedToAPointSetsItsBand)
{
    const auto& c = GetParam();
    GraphTestRig rig;
    const int band = 2;
    rig.setBand (band, { { "filter_mode_", (float) c.mode }, { "gain_", 3.0f }, { "q_fact_", 40.0f } });
    rig.graph->runFullUpdate();

    NodeMouse mouse (*rig.graph);
    const auto plot = rig.graph->getPlot();
    const auto start = rig.graph->getNodeCentre (band) + juce::Point<float> (4.0f, -3.0f);   // off-centre grab
    const auto target = juce::Point<float> (plot.getX() + c.toX * plot.getWidth(), plot.getY() + c.toY * plot.getHeight())
                        + juce::Point<float> (4.0f, -3.0f);

    mouse.press (band, start);
    mouse.drag (band, target);
    mouse.release (band, target);

    EXPECT_NEAR (rig.getBand (band, "node_center_"), c.expectedHz, c.expectedHz * 2.0e-3f) << c.name;
    EXPECT_NEAR (rig.getBand (band, "gain_"), c.expectedGain, 0.051f) << c.name;
    EXPECT_NEAR (rig.getBand (band, "q_fact_"), c.expectedQ, 0.01f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Table, EQGraphDrag, ::testing::Values (
    DragCase { "PeakTo1kHzPlus6", 6, 0.5f, 0.375f, 632.456f, 6.0f, 40.0f },
    DragCase { "PeakToTheLeftQuarterMinus12", 6, 0.25f, 0.75f, 112.468f, -12.0f, 40.0f },
    DragCase { "PastTopLeftStopsAt20HzAndTheGainLimit", 6, -0.2f, -0.3f, 20.0f, 18.0f, 40.0f },
    DragCase { "PastBottomRightStopsAt20kHzAndTheGainLimit", 4, 1.3f, 1.4f, 20000.0f, -18.0f, 40.0f },
    DragCase { "LowCutUpRaisesItsQToTheTop", 0, 0.5f, 0.0f, 632.456f, 3.0f, 100.0f },
    DragCase { "LowCutToTheBottomHasQZero", 0, 0.5f, 1.0f, 632.456f, 3.0f, 0.0f },
    DragCase { "HighCutAt6dBGivesTheQOfThatGainPosition", 1, 0.5f, 0.375f, 632.456f, 3.0f, 100.0f * 24.0f / 36.0f }),
    [] (const ::testing::TestParamInfo<DragCase>& testCase) { return std::string (testCase.param.name); });

TEST (EQGraphNodes, CommandClickTogglesPowerAndSelectsWithShiftItOnlySelects)
{
    GraphTestRig rig;
    rig.setBand (4, "power_", 1.0f);
    NodeMouse mouse (*rig.graph);

    mouse.click (4, command);
    EXPECT_EQ (rig.getBand (4, "power_"), 0.0f);
    EXPECT_EQ (selectedBankIndex (rig), 4.0f);
    rig.graph->runFullUpdate();
    EXPECT_NEAR (rig.graph->getNode (4).getButton().getAlpha(), 0.3f, 0.01f);
    EXPECT_TRUE (rig.graph->getNode (4).isSelected());
    EXPECT_TRUE (rig.graph->getNode (4).getButton().getToggleState());

    mouse.click (4, command);
    EXPECT_EQ (rig.getBand (4, "power_"), 1.0f);

    mouse.click (1, command.withFlags (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (rig.getBand (1, "power_"), 0.0f);
    EXPECT_EQ (selectedBankIndex (rig), 1.0f);
    EXPECT_FALSE (rig.graph->getNode (4).isSelected());

    mouse.click (1);
    EXPECT_EQ (rig.getBand (1, "power_"), 0.0f);
}

TEST (EQGraphNodes, DoubleClickResetsGainAndFrequencyButNotWithCommand)
{
    GraphTestRig rig;
    NodeMouse mouse (*rig.graph);
    const int band = 3;
    rig.setBand (band, { { "gain_", 7.0f }, { "node_center_", 3000.0f }, { "q_fact_", 80.0f } });
    rig.graph->runFullUpdate();

    mouse.doubleClick (band, command);
    EXPECT_NEAR (rig.getBand (band, "gain_"), 7.0f, 1.0e-4f);
    EXPECT_NEAR (rig.getBand (band, "node_center_"), 3000.0f, 0.5f);

    mouse.doubleClick (band);
    EXPECT_NEAR (rig.getBand (band, "gain_"), 0.0f, 1.0e-4f);
    EXPECT_NEAR (rig.getBand (band, "node_center_"), BandParameterSet::getDefaultFrequency (band), 0.05f);
    EXPECT_NEAR (rig.getBand (band, "q_fact_"), 80.0f, 1.0e-3f);
}

TEST (EQGraphNodes, WheelStepsTheQAndKeepsTheRemainder)
{
    GraphTestRig rig;
    NodeMouse mouse (*rig.graph);
    const int band = 2;
    rig.setBand (band, "q_fact_", 50.0f);

    struct Step { float delta, expectedQ, expectedRemainder; };

    for (const auto& step : { Step { 0.05f, 50.2f, 0.01f }, Step { -0.04f, 50.1f, -0.01f }, Step { 0.015f, 50.1f, 0.005f },
                              Step { -0.2f, 49.2f, -0.015f } })
    {
        mouse.wheel (band, step.delta);
        EXPECT_NEAR (rig.getBand (band, "q_fact_"), step.expectedQ, 1.0e-3f) << step.delta;
        EXPECT_NEAR (rig.graph->getWheelAccumulator(), step.expectedRemainder, 1.0e-5f) << step.delta;
    }
}

TEST (EQGraphNodes, EveryEditFromTheGraphIsInsideAGesture)
{
    GraphTestRig rig;
    NodeMouse mouse (*rig.graph);
    GestureRecorder recorder (rig.processor);

    rig.graph->runFullUpdate();
    mouse.click (0, command);                       // power
    mouse.wheel (1, 0.1f);                          // Q by the wheel
    mouse.doubleClick (2);                          // reset

    rig.setBand (3, "filter_mode_", 0.0f);          // set by the test itself: not the graph's edit
    const auto testEdits = recorder.outsideGesture.size();
    rig.graph->runFullUpdate();

    for (const int band : { 3, 4 })                 // a Q drag of a cut, a gain drag of a band
    {
        const auto from = rig.graph->getNodeCentre (band);
        mouse.press (band, from);
        mouse.drag (band, from + juce::Point<float> (40.0f, -60.0f));
        mouse.drag (band, from + juce::Point<float> (80.0f, -90.0f));
        mouse.release (band, from + juce::Point<float> (80.0f, -90.0f));
    }

    EXPECT_EQ (testEdits, 1u);
    EXPECT_EQ (recorder.outsideGesture.size(), testEdits) << recorder.outsideGesture.back();
    EXPECT_GE (recorder.changes, 10);
    EXPECT_TRUE (recorder.allClosed());
}

TEST (EQGraphNodes, ClicksOnTheBackgroundAreLeftToTheEditor)
{
    GraphTestRig rig;
    rig.processor.getParameterManager().getValueTreeState().state.setProperty ("selected_bank_index", 2, nullptr);
    GestureRecorder recorder (rig.processor);
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 500.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              rig.graph.get(), rig.graph.get(), juce::Time::getCurrentTime(), { 300.0f, 500.0f },
                              juce::Time::getCurrentTime(), 1, false);
    rig.graph->mouseDown (e);
    rig.graph->mouseDrag (e.withNewPosition (juce::Point<float> (600.0f, 100.0f)));
    rig.graph->mouseUp (e);

    EXPECT_EQ (selectedBankIndex (rig), 2.0f);
    EXPECT_EQ (recorder.changes, 0);
    EXPECT_TRUE (recorder.open.empty());
}
