/*
 * Drives a NodeControlComponent for one band through the processor's parameters and simulated
 * mouse input. It checks which controls the panel enables, shows and places, how it paints, and
 * how its shape list and stereo selector behave. PanelHost gives the panel a parent the size of
 * the main view, since the shape list is added to that parent rather than to the panel. Tests
 * change parameters with setBandValue or click through a TestWindow. Where the panel animates,
 * they call finishAnimations before reading bounds, visibility or alpha.
 */
#include "editor/panels/NodeControlComponent.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/theme/Theme.h"

#include <algorithm>
#include <map>
#include <vector>

using ZelvarTest::setBandValue;

namespace
{
// Every test works on this band's parameters.
constexpr int band = 1;

/** A stand-in for the main view: the panel at its place, and room for the shape list above it. */
class PanelHost : public juce::Component
{
public:
    explicit PanelHost (ZelvarEQAudioProcessor& processor) : panel (processor, band)
    {
        // Leaves room above the panel for the shape list, which opens upward to y 542.
        setSize (1439, 1022);
        addAndMakeVisible (panel);
        panel.setBounds (NodeControlComponent::expandedBounds());
    }

    NodeControlComponent panel;
};

class NodeControlComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Power on and dynamics off are the starting state the tests assume.
        setBandValue (processor, band, &BandParameterSet::power, 1.0f);
        setBandValue (processor, band, &BandParameterSet::dynamic, 0.0f);
    }

    // Declared before host, so it is constructed first; the panel takes it in its constructor.
    ZelvarEQAudioProcessor processor;
    PanelHost host { processor };
    // A reference into host, valid for the fixture's lifetime.
    NodeControlComponent& panel = host.panel;
};

struct ModeCase
{
    // mode is the filterMode value to set and dynamics the band's dynamic switch; the other fields
    // are the expected states.
    int mode;
    bool dynamics;
    bool windowEnabled, stereoEnabled, dynamicsEnabled, slopeShown;
};
} // namespace

TEST_F (NodeControlComponentTest, EnabledAndShownControlsFollowModeAndDynamics)
{
    // In these rows, slope replaces gain only in modes 0 and 1, and the window controls work only
    // in 7 and 8. The stereo selector is off in modes 3 and 5. The dynamics controls are enabled
    // only when the switch is on in a mode from 2 up.
    const ModeCase cases[] {
        { 0, true,  false, true,  false, true },
        { 1, true,  false, true,  false, true },
        { 2, false, false, true,  false, false },
        { 2, true,  false, true,  true,  false },
        { 3, true,  false, false, true,  false },
        { 4, true,  false, true,  true,  false },
        { 5, false, false, false, false, false },
        { 6, true,  false, true,  true,  false },
        { 7, false, true,  true,  false, false },
        { 8, true,  true,  true,  true,  false },
    };

    for (const auto& testCase : cases)
    {
        setBandValue (processor, band, &BandParameterSet::filterMode, static_cast<float> (testCase.mode));
        // The checks follow at once with no pumping, so the panel must update as soon as a
        // parameter is set on this thread.
        setBandValue (processor, band, &BandParameterSet::dynamic, testCase.dynamics ? 1.0f : 0.0f);
        SCOPED_TRACE ("mode " + std::to_string (testCase.mode) + (testCase.dynamics ? " dynamic" : " static"));

        EXPECT_EQ (panel.getWindowWidthKnob().isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getWindowWidthBox().isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getWindowQBox().isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getWindowQKnob().isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getNameLabel (3).isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getNameLabel (4).isEnabled(), testCase.windowEnabled);
        EXPECT_EQ (panel.getStereoModeSelector().isEnabled(), testCase.stereoEnabled);

        for (auto* knob : panel.getDynamicsKnobs())
            EXPECT_EQ (knob->isEnabled(), testCase.dynamicsEnabled);

        for (auto* label : panel.getDynamicsLabels())
            EXPECT_EQ (label->isEnabled(), testCase.dynamicsEnabled);

        for (auto* box : panel.getDynamicsBoxes())
            EXPECT_EQ (box->isEnabled(), testCase.dynamicsEnabled);

        // The dynamics switch itself is usable in every mode from 2 up, whatever its own state.
        EXPECT_EQ (panel.getDynamicsSwitch().isEnabled(), testCase.mode >= 2);
        EXPECT_EQ (panel.getSlopeBox().isVisible(), testCase.slopeShown);
        EXPECT_EQ (panel.getGainBox().isVisible(), ! testCase.slopeShown);

        EXPECT_EQ (panel.getSlopeKnob().isVisible(), testCase.slopeShown);
        EXPECT_EQ (panel.getGainKnob().isVisible(), ! testCase.slopeShown);
        EXPECT_EQ (panel.getNameLabel (5).isVisible(), testCase.slopeShown);
        EXPECT_EQ (panel.getNameLabel (1).isVisible(), ! testCase.slopeShown);
        // No animation is finished here, so after a mode change these alphas must already be at 0
        // or 1.
        EXPECT_FLOAT_EQ (panel.getSlopeKnob().getAlpha(), testCase.slopeShown ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (panel.getGainKnob().getAlpha(), testCase.slopeShown ? 0.0f : 1.0f);
    }
}

TEST_F (NodeControlComponentTest, ModeChangesFromOtherThreadsArriveOnTheMessageThread)
{
    // In the first test's table, mode 6 disables the window controls and mode 7 enables them.
    setBandValue (processor, band, &BandParameterSet::filterMode, 6.0f);
    ASSERT_FALSE (panel.getWindowWidthKnob().isEnabled());

    ZelvarTest::setParameterFromOtherThread (processor.getParameterManager(),
                                             processor.bandParameters[band]->filterMode.id, 7.0f);
    // A change set from another thread must not reach the component before the message loop runs.
    EXPECT_FALSE (panel.getWindowWidthKnob().isEnabled()) << "nothing changes on the automating thread";
    // Pumps the message loop until the knob becomes enabled, giving up at the 1000 limit.
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return panel.getWindowWidthKnob().isEnabled(); }, 1000));
}

TEST_F (NodeControlComponentTest, CompactAndExpandedLayouts)
{
    // Both forms end at y 909 (816 + 93 and 758 + 151), so compacting shrinks the panel from the
    // top. bounds is in the parent's coordinates, while the y values are the panel's own.
    struct Case { bool compact; juce::Rectangle<int> bounds; int labelY, dynamicsLabelY, selectorY; bool knobsShown; };
    const Case cases[] {
        { true,  { 194, 816, 1051, 93 },  22, 22, 52,  false },
        { false, { 194, 758, 1051, 151 }, 11, 36, 118, true },
    };

    for (const auto& testCase : cases)
    {
        panel.setCompact (testCase.compact);
        ZelvarTest::finishAnimations();
        SCOPED_TRACE (testCase.compact ? "compact" : "expanded");

        EXPECT_EQ (panel.getBounds(), testCase.bounds);
        EXPECT_EQ (panel.isCompact(), testCase.compact);
        EXPECT_EQ (panel.getNameLabel (0).getY(), testCase.labelY);
        EXPECT_EQ (panel.getDynamicsLabels()[0]->getY(), testCase.dynamicsLabelY);
        EXPECT_EQ (panel.getStereoModeSelector().getY(), testCase.selectorY);
        EXPECT_EQ (panel.getFrequencyBox().getY(), testCase.selectorY) << "value boxes share the selector's row";
        EXPECT_EQ (panel.getDynamicsBoxes()[3]->getBounds(), juce::Rectangle<int> (814, testCase.selectorY, 58, 20));
        EXPECT_TRUE (panel.getFrequencyBox().isVisible()) << "value boxes stay in both forms";
        EXPECT_EQ (panel.getDynamicsSwitch().isVisible(), testCase.knobsShown);
        EXPECT_EQ (panel.getSoloButton().isVisible(), testCase.knobsShown);
        EXPECT_TRUE (panel.getPowerButton().isVisible());
        // The resize button sits 35 px above the panel's bottom, at y 58 when compact and 116 when
        // expanded.
        EXPECT_EQ (panel.getResizeButton().getBounds(), juce::Rectangle<int> (15, testCase.bounds.getHeight() - 35, 17, 17));
        // The mode label is 30 px above the selector's row, at y 22 when compact and 88 when
        // expanded.
        EXPECT_EQ (panel.getModeLabel().getY(), testCase.selectorY - 30);
        EXPECT_EQ (panel.getFrequencyKnob().isVisible(), testCase.knobsShown);
        EXPECT_EQ (panel.getShapeButton().isVisible(), testCase.knobsShown);

        for (auto* knob : panel.getDynamicsKnobs())
            EXPECT_EQ (knob->isVisible(), testCase.knobsShown);

        // Alpha is checked only for the expanded form's knobs, after their fade has been finished.
        if (testCase.knobsShown)
        {
            EXPECT_FLOAT_EQ (panel.getFrequencyKnob().getAlpha(), 1.0f) << "the knobs fade back in";
        }
    }
}

TEST_F (NodeControlComponentTest, ControlNamesKeepApartAndWhole)
{
    // A harmonic band shows the window names, a cut band its slope; compact puts all in one row.
    for (const auto mode : { FilterMode::harmonicPeak, FilterMode::lowCut })
    {
        for (const auto compact : { false, true })
        {
            setBandValue (processor, band, &BandParameterSet::filterMode, static_cast<float> (mode));
            panel.setCompact (compact);
            ZelvarTest::finishAnimations();
            SCOPED_TRACE ("mode " + std::to_string (mode) + (compact ? " compact" : " expanded"));

            // Each label's ink rectangle, grouped by the label's top y, which stands for one row
            // of names.
            std::map<int, std::vector<juce::Rectangle<int>>> inkByRow;

            std::vector<juce::Label*> labels;
            for (int i = 0; i < NodeControlComponent::numNameLabels; ++i)
                labels.push_back (&panel.getNameLabel (i));
            for (auto* label : panel.getDynamicsLabels())
                labels.push_back (label);

            for (auto* label : labels)
            {
                if (! label->isVisible())
                    continue;

                // Each visible label's text must fit whole while squeezed no further than
                // Theme::minimumTextSqueeze.
                EXPECT_TRUE (ZelvarTest::labelTextFitsWhole (*label, Theme::minimumTextSqueeze)) << label->getText();
                const auto ink = ZelvarTest::labelInkInParent (*label);
                ASSERT_FALSE (ink.isEmpty()) << label->getText();
                inkByRow[label->getY()].push_back (ink);
            }

            for (auto& [y, row] : inkByRow)
            {
                // Sorting by left edge makes each neighbouring pair adjacent, so it is checked
                // once.
                std::sort (row.begin(), row.end(), [] (auto a, auto b) { return a.getX() < b.getX(); });

                // Neighbouring names in a row must leave at least 6 px between their ink.
                for (size_t i = 1; i < row.size(); ++i)
                    EXPECT_GE (row[i].getX() - row[i - 1].getRight(), 6)
                        << "names at y " << y << " ending at " << row[i - 1].getRight() << " and starting at " << row[i].getX();
            }
        }
    }
}

TEST_F (NodeControlComponentTest, ModeChangeWhileCompactKeepsAllKnobsHidden)
{
    panel.setCompact (true);
    ZelvarTest::finishAnimations();

    // In the first test's table, modes 0 and 1 show the slope knob and mode 6 the gain knob, so
    // each knob kind is switched in at some point.
    for (const auto mode : { 0.0f, 6.0f, 1.0f })
    {
        setBandValue (processor, band, &BandParameterSet::filterMode, mode);
        EXPECT_FALSE (panel.getGainKnob().isVisible()) << "mode " << mode;
        EXPECT_FALSE (panel.getSlopeKnob().isVisible()) << "mode " << mode;
    }
}

TEST_F (NodeControlComponentTest, RangeControlsWordTheirHelpByMode)
{
    for (const auto mode : { 2, 6, 7, 8 })
    {
        setBandValue (processor, band, &BandParameterSet::filterMode, static_cast<float> (mode));
        // The cast reaches the HelpEmitter side of the box and the knob, where the help text is
        // read.
        EXPECT_EQ (static_cast<const HelpEmitter&> (panel.getRangeBox()).getHelpText(), rangeHelpTextForFilterMode (mode));
        EXPECT_EQ (static_cast<const HelpEmitter&> (panel.getRangeKnob()).getHelpText(), rangeHelpTextForFilterMode (mode));
    }

    // Mode 8 has no range help, so its range controls carry an empty text.
    EXPECT_TRUE (rangeHelpTextForFilterMode (8).isEmpty());
    EXPECT_EQ (static_cast<const HelpEmitter&> (panel.getGainBox()).getHelpText(),
               static_cast<const HelpEmitter&> (panel.getGainKnob()).getHelpText());
}

TEST_F (NodeControlComponentTest, PowerOffDimsThePanelAndSwallowsClicks)
{
    ZelvarTest::TestWindow window (host);
    auto& manager = processor.getParameterManager();
    const auto& modeId = processor.bandParameters[band]->stereoMode.id;
    // Stereo mode starts at 0, so a click that reached the selector would move it to 1.
    manager.setParameterValue (modeId, 0.0f, true);

    setBandValue (processor, band, &BandParameterSet::power, 0.0f);
    // Lets the power change take effect before the overlay is checked.
    ZelvarTest::pumpFor (50);
    ASSERT_TRUE (panel.getPowerOverlay().isVisible());
    // The overlay covers the whole panel.
    EXPECT_EQ (panel.getPowerOverlay().getBounds(), panel.getLocalBounds());

    window.click (panel.getStereoModeSelector(), { 50.0f, 10.0f });
    EXPECT_EQ (manager.getParameterValue (modeId), 0.0f) << "the overlay takes the click";

    const auto image = ZelvarTest::render (panel);
    // The panel's box colour darkened by black at 30% alpha.
    const auto expected = juce::Colour (0xFF2E313B).overlaidWith (juce::Colours::black.withAlpha (0.3f));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 580, 145), expected, 3));

    // This click on the power button turns power back on, and the overlay goes away.
    window.click (panel.getPowerButton(), { 9.0f, 9.0f });
    EXPECT_EQ (ZelvarTest::bandValue (processor, band, &BandParameterSet::power), 1.0f) << "the power button stays usable";
    EXPECT_FALSE (panel.getPowerOverlay().isVisible());

    window.click (panel.getStereoModeSelector(), { 50.0f, 10.0f });
    // With the overlay gone, the same click reaches the selector.
    EXPECT_EQ (manager.getParameterValue (modeId), 1.0f);
}

TEST_F (NodeControlComponentTest, ShapeListOpensUpwardAndSetsTheModeWithoutClosing)
{
    ZelvarTest::TestWindow window (host);
    auto& list = panel.getShapeList();
    ASSERT_EQ (list.getParentComponent(), &host) << "the list lives in the main view, over the graph";
    // Closed, the list has zero height at y 782, in host coordinates.
    ASSERT_EQ (list.getBounds(), NodeControlComponent::collapsedListBounds());
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (1067, 782, 156, 0));

    window.press (panel.getShapeButton(), { 19.0f, 19.0f });
    window.release (panel.getShapeButton(), { 19.0f, 19.0f });
    ZelvarTest::finishAnimations();
    // Opening keeps the bottom at 782 and grows 240 px upward, to y 542.
    ASSERT_EQ (list.getBounds(), juce::Rectangle<int> (1067, 542, 156, 240));
    EXPECT_EQ (list.getBottom(), NodeControlComponent::collapsedListBounds().getBottom()) << "opens upward";

    // Nine rows, 23 px high and starting every 26 px, leave a 3 px gap between rows; the last row
    // ends at 8 * 26 + 23 = 231, within the 240.
    ASSERT_EQ (list.getRows().getNumRectangles(), 9);
    for (int row = 0; row < 9; ++row)
    {
        EXPECT_EQ (list.getRows().getRectangle (row).getHeight(), 23.0f);
        EXPECT_EQ (list.getRows().getRectangle (row).getY(), static_cast<float> (row * 26));
    }

    const auto& modeId = processor.bandParameters[band]->filterMode.id;
    // y = 4 * 26 + 10 = 114 lies in row 4 (104..127), which sets mode 4.
    window.click (list, { 80.0f, 4 * 26 + 10.0f });
    EXPECT_EQ (processor.getParameterManager().getParameterValue (modeId), 4.0f);

    const auto before = processor.getParameterManager().getParameterValue (modeId);
    // y 24.5 falls between row 0 (0..23) and row 1 (26..49).
    window.click (list, { 80.0f, 24.5f });
    EXPECT_EQ (processor.getParameterManager().getParameterValue (modeId), before) << "a gap between rows does nothing";
    EXPECT_EQ (list.getHeight(), 240) << "choosing a shape leaves the list open";

    // Hovering over row 6 shows the help text for that row's shape.
    window.moveTo (list, { 80.0f, 6 * 26 + 10.0f });
    EXPECT_EQ (list.getHelpText(), "Peak - Increases or decreases the gain at the selected frequency.");

    // A second click on the button closes the list.
    window.click (panel.getShapeButton(), { 19.0f, 19.0f });
    ZelvarTest::finishAnimations();
    EXPECT_EQ (list.getBounds(), NodeControlComponent::collapsedListBounds());
}

TEST_F (NodeControlComponentTest, ShapeListClosesOnCompactAndWhenThePanelHides)
{
    // Pass 0 closes the list by going compact and pass 1 by hiding the panel; each pass first
    // reopens it from the expanded, visible state.
    for (const auto closing : { 0, 1 })
    {
        panel.setCompact (false);
        panel.setVisible (true);
        ZelvarTest::finishAnimations();
        panel.toggleShapeList();
        ZelvarTest::finishAnimations();
        ASSERT_EQ (panel.getShapeList().getHeight(), 240);

        if (closing == 0)
            panel.setCompact (true);
        else
            panel.setVisible (false);

        EXPECT_EQ (panel.getShapeList().getBounds(), NodeControlComponent::collapsedListBounds())
            << (closing == 0 ? "compact" : "hidden");
        // The list lives in the host, yet its visibility follows the panel's.
        EXPECT_EQ (panel.getShapeList().isVisible(), panel.isVisible());
    }
}

TEST_F (NodeControlComponentTest, ShapeButtonShowsTheCurrentShapeAndNeverToggles)
{
    ZelvarTest::TestWindow window (host);
    auto& button = panel.getShapeButton();

    for (const auto mode : { 0, 6, 8 })
    {
        setBandValue (processor, band, &BandParameterSet::filterMode, static_cast<float> (mode));
        // The button shows the band's filterMode value as its shape.
        EXPECT_EQ (button.getShownShape(), mode);
    }

    window.click (button, { 19.0f, 19.0f });
    // Clicking the button never gives it a toggle state.
    EXPECT_FALSE (button.getToggleState());

    const auto image = ZelvarTest::render (button);
    // (2, 19), near the left edge, shows the button's fill colour.
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 2, 19), Theme::filterButtonFill));
    EXPECT_GT (ZelvarTest::inkPixelCount (image, image.getBounds().reduced (6), Theme::filterButtonFill), 10)
        << "the icon is drawn in the button's icon colour";
}

TEST_F (NodeControlComponentTest, StereoModeSelectorCyclesAndWordsItsHelp)
{
    ZelvarTest::TestWindow window (host);
    auto& selector = panel.getStereoModeSelector();
    auto& manager = processor.getParameterManager();
    const auto& modeId = processor.bandParameters[band]->stereoMode.id;
    manager.setParameterValue (modeId, 0.0f, true);

    struct Step { float value; juce::String text; };
    // Clicks cycle the value from 0 to 1 to 2 and back to 0, and the help text follows each new
    // value.
    const Step steps[] {
        { 1.0f, "Mid Mode - EQ will only affect mono elements panned to the middle/centre (requires stereo source, doesn't apply to Magic Shelf)." },
        { 2.0f, "Side Mode - EQ band will only affect stereo elements panned away from centre (requires stereo source, doesn't apply to Magic Shelf)." },
        { 0.0f, "Stereo Mode - EQ band will affect the entire stereo signal (requires stereo source, doesn't apply to Magic Shelf)." },
    };

    for (const auto& step : steps)
    {
        window.click (selector, { 50.0f, 10.0f });
        EXPECT_EQ (manager.getParameterValue (modeId), step.value);
        EXPECT_EQ (selector.getHelpText(), step.text);
        // The selector's text is the parameter's choice name at that index.
        EXPECT_EQ (selector.getText(), manager.getParameterSpec (modeId).choices[static_cast<int> (step.value)]);
    }

    // Mode 3 disables the selector, as in the first test's table, so the value stays 0 after the
    // cycle above.
    setBandValue (processor, band, &BandParameterSet::filterMode, 3.0f);
    window.click (selector, { 50.0f, 10.0f });
    EXPECT_EQ (manager.getParameterValue (modeId), 0.0f) << "a disabled selector ignores clicks";
}

TEST_F (NodeControlComponentTest, PanelPaintsItsBoxAndTheShapeMarkerOnlyWhenExpanded)
{
    auto image = ZelvarTest::render (panel);
    // Expanded, (950, 75) shows the accent colour and (560, 140) the panel's box colour.
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 950, 75), Theme::panelAccent));
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 560, 140), juce::Colour (0xFF2E313B)));
    // The corner pixel is fully clear because the box's corners are rounded.
    EXPECT_EQ (ZelvarTest::pixelAt (image, 1, 1).getAlpha(), 0) << "rounded corners";

    panel.setCompact (true);
    ZelvarTest::finishAnimations();
    image = ZelvarTest::render (panel);
    // Compact, the accent colour no longer appears at that pixel.
    EXPECT_FALSE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 950, 75), Theme::panelAccent));
}
