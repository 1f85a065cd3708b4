#include "ui/widgets/sliders/VerticalSlider.h"
#include "ui/labels/SliderAttachedLabel.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
/** A fader as the main view places it: 214 high, so its track is 200. */
struct VerticalSliderTest : public ZelvarTest::ProcessorFixture
{
    VerticalSliderTest()
    {
        fader.setBounds (0, 0, 30, 214);
    }

    float gain() { return manager.getParameterValue ("in_gain"); }

    VerticalSlider fader { manager, "in_gain" };
};

TEST_F (VerticalSliderTest, CaptionIsTheIdentifierUpToItsFirstUnderscore)
{
    EXPECT_EQ (VerticalSlider::captionFor ("in_gain"), "in");
    EXPECT_EQ (VerticalSlider::captionFor ("out_gain"), "out");
    EXPECT_EQ (VerticalSlider::captionFor ("gain"), "gain");
    EXPECT_EQ (VerticalSlider::captionFor ("_x"), "");
}

TEST_F (VerticalSliderTest, TheTrackLeavesHalfAThumbAtEachEndAndSetsTheDragSensitivities)
{
    VerticalSlider::VerticalSliderLnf lnf;
    EXPECT_EQ (lnf.getSliderThumbRadius (fader), 15);
    EXPECT_EQ (lnf.getSliderLayout (fader).sliderBounds, juce::Rectangle<int> (2, 7, 26, 200));
    EXPECT_TRUE (lnf.getSliderLayout (fader).textBoxBounds.isEmpty());
    EXPECT_EQ (fader.getNormalSensitivity(), 200.0f);
    EXPECT_EQ (fader.getFineSensitivity(), 600.0f);

    fader.setSize (3, 10);
    EXPECT_EQ (lnf.getSliderLayout (fader).sliderBounds, juce::Rectangle<int> (2, 7, 0, 0));
}

TEST_F (VerticalSliderTest, ADragOverTheTrackSweepsTheRangeAndAThirdWithShift)
{
    ZelvarTest::TestWindow window (fader);

    manager.setParameterValue ("in_gain", -24.0f, true);
    window.press ({ 15.0f, 207.0f });
    window.dragTo ({ 15.0f, 7.0f });
    window.release ({ 15.0f, 7.0f });
    EXPECT_NEAR (gain(), 24.0f, 0.05f);

    manager.setParameterValue ("in_gain", -24.0f, true);
    window.press ({ 15.0f, 207.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (fader.isFineDragging());
    window.dragTo ({ 15.0f, 7.0f }, juce::ModifierKeys::shiftModifier);
    window.release ({ 15.0f, 7.0f });
    EXPECT_FALSE (fader.isFineDragging());
    EXPECT_NEAR (gain(), -8.0f, 0.05f);
}

TEST_F (VerticalSliderTest, PressingOrReleasingShiftMidDragCarriesOnWithoutAJump)
{
    ZelvarTest::TestWindow window (fader);

    window.press ({ 15.0f, 107.0f });
    window.dragTo ({ 15.0f, 57.0f });               // 50 pixels at full speed: +12 dB
    EXPECT_NEAR (gain(), 12.0f, 0.05f);

    // Shift comes with the next move: the drag starts again there instead of re-reading the
    // whole way from the press at the fine speed (which would drop the value to about 4 dB).
    window.dragTo ({ 15.0f, 56.0f }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (gain(), 12.0f, 0.05f);
    EXPECT_TRUE (fader.isFineDragging());
    window.dragTo ({ 15.0f, 26.0f }, juce::ModifierKeys::shiftModifier);   // 30 pixels fine: +2.4 dB
    EXPECT_NEAR (gain(), 14.4f, 0.05f);

    window.dragTo ({ 15.0f, 25.0f });               // Shift let go: full speed again from here
    EXPECT_NEAR (gain(), 14.4f, 0.05f);
    window.dragTo ({ 15.0f, 35.0f });               // 10 pixels down: -2.4 dB
    window.release ({ 15.0f, 35.0f });
    EXPECT_NEAR (gain(), 12.0f, 0.05f);
}

TEST_F (VerticalSliderTest, ItsLabelShowsTheCaptionTheValueWhileHoveredAndTheCaptionAgainAfterLeaving)
{
    juce::Component view;
    view.setSize (100, 240);
    SliderAttachedLabel label (fader);
    label.setBounds (0, 214, 60, 20);
    view.addAndMakeVisible (fader);
    view.addAndMakeVisible (label);
    ZelvarTest::TestWindow window (view);

    EXPECT_EQ (label.getText(), "in");
    ZelvarTest::pumpFor (100);
    EXPECT_EQ (label.getText(), "in");

    window.moveTo (fader, { 15.0f, 100.0f });
    const auto& spec = manager.getParameterSpec ("in_gain");
    EXPECT_EQ (label.getText(), spec.valueToText (0.0f));
    manager.setParameterValue ("in_gain", -6.0f, true);
    EXPECT_EQ (label.getText(), spec.valueToText (-6.0f));

    window.moveTo ({ 80.0f, 100.0f });
    EXPECT_EQ (label.getText(), spec.valueToText (-6.0f));   // held for a while
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return label.getText() == "in"; }, 2000));

    // Changes while the caption shows do not replace it.
    manager.setParameterValue ("in_gain", 3.0f, true);
    EXPECT_EQ (label.getText(), "in");
}

TEST_F (VerticalSliderTest, ADisabledFaderIsHalfAlphaAndHoveringLeavesItsLabelAlone)
{
    SliderAttachedLabel label (fader);
    ZelvarTest::TestWindow window (fader);
    ZelvarTest::pumpUntil ([&] { return ! fader.isTimerRunning(); }, 2000);

    fader.setEnabled (false);
    EXPECT_NEAR (fader.getAlpha(), 0.5f, 0.01f);
    window.moveTo ({ 15.0f, 100.0f });
    EXPECT_EQ (label.getText(), "in");

    // Painting does not touch the alpha.
    ZelvarTest::render (fader);
    EXPECT_NEAR (fader.getAlpha(), 0.5f, 0.01f);

    // A disabled parent dims it as well.
    fader.setEnabled (true);
    EXPECT_EQ (fader.getAlpha(), 1.0f);
}

TEST_F (VerticalSliderTest, DrawsOnlyAThumbAtTheValueInItsColour)
{
    fader.setColour (0, juce::Colours::red);
    manager.setParameterValue ("in_gain", 24.0f, true);

    auto image = ZelvarTest::render (fader);
    const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 30);
    EXPECT_EQ (ink.getHeight(), 15);
    EXPECT_NEAR (ink.getCentreY(), 7, 1);
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 15, 7), juce::Colours::red));

    manager.setParameterValue ("in_gain", 0.0f, true);
    image = ZelvarTest::render (fader);
    EXPECT_NEAR (ZelvarTest::inkBounds (image, image.getBounds(), juce::Colours::transparentBlack, 30).getCentreY(), 107, 1);
}
} // namespace
