#include "editor/knobs/RangeSlider.h"
#include "editor/knobs/RotarySlider.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/theme/Theme.h"

using ZelvarTest::coloursNear;
using ZelvarTest::pixelAt;

namespace
{
/** A knob that counts how often it is really drawn, as opposed to shown from its image. */
class CountingKnob : public RotarySlider
{
public:
    using RotarySlider::RotarySlider;

    void paint (juce::Graphics& g) override
    {
        ++paintCount;
        RotarySlider::paint (g);
    }

    int paintCount = 0;
};

struct Backdrop : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** The point on the knob's arc at an angle (0 = top, clockwise), for an 81-pixel knob at (0, 0). */
juce::Point<int> arcPoint (float angle, float radius = 36.5f)
{
    const auto centre = juce::Point<float> (40.5f, 40.5f);
    return centre.getPointOnCircumference (radius, angle).roundToInt();
}

class KnobsTest : public ::testing::Test
{
protected:
    ZelvarEQAudioProcessor processor;
    ParameterManager& manager = processor.getParameterManager();
    BandParameterSet& band = *processor.bandParameters[2];
};
} // namespace

TEST_F (KnobsTest, KnobIsRedrawnOnlyWhenValueSizeOrEnabledStateChange)
{
    Backdrop parent;
    parent.setSize (100, 100);
    CountingKnob knob (manager, band.nodeCenter, false, false);
    knob.setBounds (10, 10, 81, 81);
    parent.addAndMakeVisible (knob);

    ZelvarTest::render (parent);
    ASSERT_EQ (knob.paintCount, 1);

    for (int i = 0; i < 3; ++i)
    {
        parent.repaint();
        ZelvarTest::render (parent);
    }

    EXPECT_EQ (knob.paintCount, 1) << "the parent's repaints must come from the knob's image";

    knob.setValue (1000.0);
    ZelvarTest::render (parent);
    EXPECT_EQ (knob.paintCount, 2);

    knob.setValue (1000.0);
    ZelvarTest::render (parent);
    EXPECT_EQ (knob.paintCount, 2) << "setting the same value is no change";

    knob.setSize (70, 70);
    ZelvarTest::render (parent);
    EXPECT_EQ (knob.paintCount, 3);

    knob.setEnabled (false);
    ZelvarTest::render (parent);
    EXPECT_EQ (knob.paintCount, 4);
}

TEST_F (KnobsTest, ValueArcSweepsFromTheStartAngle)
{
    RotarySlider knob (manager, band.nodeCenter, false, false);
    knob.setSize (81, 81);
    const auto start = RotarySlider::startAngle;
    const auto end = RotarySlider::endAngle;

    knob.setValue (knob.getMinimum());
    auto image = ZelvarTest::render (knob);
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (start + 0.2f)), Theme::knobTrack, 30)) << "no value arc at the minimum";
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (end - 0.2f)), Theme::knobTrack, 30));
    EXPECT_TRUE (coloursNear (pixelAt (image, 40, 40), Theme::knobBody));

    knob.setValue (knob.getMaximum());
    image = ZelvarTest::render (knob);
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (start + 0.2f)), Theme::knobValue, 30));
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (juce::MathConstants<float>::twoPi)), Theme::knobValue, 30));
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (end - 0.2f)), Theme::knobValue, 30)) << "the whole arc at the maximum";
}

TEST_F (KnobsTest, GainArcGrowsBothWaysFromTheTop)
{
    RotarySlider knob (manager, band.gain, false, true);
    knob.setSize (81, 81);
    const auto top = juce::MathConstants<float>::twoPi;

    struct Case { float gain; juce::Colour leftOfTop, rightOfTop; };
    const Case cases[] {
        { 0.0f, Theme::knobTrack, Theme::knobTrack },
        { 9.0f, Theme::knobTrack, Theme::knobValue },
        { -9.0f, Theme::knobValue, Theme::knobTrack },
    };

    for (const auto& testCase : cases)
    {
        manager.setParameterValue (band.gain.id, testCase.gain, true);
        ASSERT_NEAR (knob.getValue(), testCase.gain, 1.0e-4);
        const auto image = ZelvarTest::render (knob);

        EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (top - 0.4f)), testCase.leftOfTop, 30)) << "gain " << testCase.gain;
        EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (top + 0.4f)), testCase.rightOfTop, 30)) << "gain " << testCase.gain;
    }
}

TEST_F (KnobsTest, DisabledKnobIsDrawnAtHalfAlphaAndKeepsItsValue)
{
    RotarySlider knob (manager, band.nodeCenter, false, false);
    knob.setSize (81, 81);
    knob.setValue (knob.getMaximum());
    knob.setEnabled (false);

    const auto image = ZelvarTest::render (knob);
    EXPECT_TRUE (coloursNear (pixelAt (image, 40, 40), Theme::knobBody.withAlpha (0.5f), 4));
    // The half-alpha value arc lies over the half-alpha track.
    const auto valueOverTrack = Theme::knobTrack.withAlpha (0.5f).overlaidWith (Theme::knobValue.withAlpha (0.5f));
    EXPECT_TRUE (coloursNear (pixelAt (image, arcPoint (RotarySlider::startAngle + 0.2f)), valueOverTrack, 6));
}

TEST_F (KnobsTest, SmallKnobsPutTheirThickerArcOnTheBodyRim)
{
    RotarySlider knob (manager, band.threshold, true, false);
    knob.setSize (50, 50);
    knob.setValue (knob.getMaximum());

    const auto image = ZelvarTest::render (knob);
    const auto centre = juce::Point<float> (25.0f, 25.0f);
    const auto onArc = centre.getPointOnCircumference (20.5f, 0.0f).roundToInt();
    const auto inside = centre.getPointOnCircumference (15.0f, 0.0f).roundToInt();
    EXPECT_TRUE (coloursNear (pixelAt (image, onArc), Theme::knobValue, 30));
    EXPECT_TRUE (coloursNear (pixelAt (image, inside), Theme::knobBody, 4));
}

TEST_F (KnobsTest, NonSquareKnobKeepsCircularArcsOfTheShorterSide)
{
    RotarySlider knob (manager, band.nodeCenter, false, false);
    knob.setSize (121, 81);
    knob.setValue (knob.getMaximum());

    const auto image = ZelvarTest::render (knob);
    // The arc's top sits at the shorter side's radius; the body stretches sideways.
    EXPECT_TRUE (coloursNear (pixelAt (image, 60, 4), Theme::knobValue, 30));
    EXPECT_TRUE (coloursNear (pixelAt (image, 15, 40), Theme::knobBody, 4));
}

TEST_F (KnobsTest, DraggingTheKnobSetsTheParameterAsOneGesture)
{
    RotarySlider knob (manager, band.gain, false, true);
    knob.setSize (81, 81);
    ZelvarTest::TestWindow window (knob);

    manager.setParameterValue (band.gain.id, 0.0f, true);
    window.press ({ 40.0f, 40.0f });
    window.dragTo ({ 40.0f, 0.0f });
    window.dragTo ({ 40.0f, -40.0f });
    window.release ({ 40.0f, -40.0f });

    EXPECT_GT (manager.getParameterValue (band.gain.id), 5.0f) << "an upward drag raises the value";
    EXPECT_NEAR (manager.getParameterValue (band.gain.id), knob.getValue(), 1.0e-4);

    const auto afterDrag = manager.getParameterValue (band.gain.id);
    window.doubleClick ({ 40.0f, 40.0f });
    EXPECT_NEAR (manager.getParameterValue (band.gain.id), afterDrag, 1.0e-4) << "a double-click does not reset";
}

TEST_F (KnobsTest, ChangesFromOtherThreadsArriveThroughTheMessageThread)
{
    RotarySlider knob (manager, band.gain, false, true);
    manager.setParameterValue (band.gain.id, 0.0f, true);

    ZelvarTest::setParameterFromOtherThread (manager, band.gain.id, 6.0f);
    EXPECT_NEAR (knob.getValue(), 0.0, 1.0e-6) << "another thread never touches the knob itself";

    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return std::abs (knob.getValue() - 6.0) < 1.0e-4; }, 1000));
}

TEST_F (KnobsTest, RangeHelpTextFollowsTheFilterMode)
{
    RangeSlider knob (manager, band.qFactor, band.filterMode, false, false);
    knob.helpText = "assigned texts are never shown";

    const juce::String shelfText = "Range: Controls how drastic or gradual the shelf transitions from the cut-off frequency to the highest "
                                   "or lowest point of the shelf, from smooth baxandall curve to resonant peak.";

    struct Case { int mode; juce::String text; };
    const Case cases[] {
        { 0, shelfText }, { 1, shelfText }, { 2, shelfText }, { 3, shelfText }, { 4, shelfText }, { 5, shelfText },
        { 6, "Range: Set the resonance amount of the selected EQ band." },
        { 7, "Range: Set frequency range of each individual harmonic peak." },
        { 8, {} },
    };

    for (const auto& testCase : cases)
    {
        manager.setParameterValue (band.filterMode.id, static_cast<float> (testCase.mode), true);
        EXPECT_EQ (knob.getHelpText(), testCase.text) << "mode " << testCase.mode;
    }

    EXPECT_NEAR (knob.getValue(), manager.getParameterValue (band.qFactor.id), 1.0e-4);
}
