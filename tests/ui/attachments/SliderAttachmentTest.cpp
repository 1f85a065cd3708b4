#include "ui/attachments/SliderAttachment.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
/** Counts the gestures and edits a host hears. */
struct HostSpy : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int edits = 0, begins = 0, ends = 0;
};

struct SliderAttachmentTest : public ZelvarTest::ProcessorFixture
{
    SliderAttachmentTest()
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 30, 200);
    }

    juce::Slider slider;
};

TEST_F (SliderAttachmentTest, TheSliderTakesTheParametersMappingTextsAndDefault)
{
    manager.setParameterValue ("mono_freq", 100.0f, true);
    SliderAttachment attachment (manager, "mono_freq", slider);
    auto* parameter = manager.getParameter ("mono_freq");

    EXPECT_NEAR (slider.getValue(), 100.0, 0.01);
    for (const auto value : { 19.0f, 40.0f, 100.0f, 320.0f, 500.0f })
        EXPECT_NEAR (slider.valueToProportionOfLength (value), parameter->convertTo0to1 (value), 1.0e-5) << value;

    EXPECT_EQ (slider.getTextFromValue (100.0), parameter->getText (parameter->convertTo0to1 (100.0f), 0));
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), 19.0, 0.01);
}

TEST_F (SliderAttachmentTest, ADragIsOneGestureAndOtherChangesAreGesturesOfTheirOwn)
{
    SliderAttachment attachment (manager, "stereo_enhance", slider);
    HostSpy host;
    processor.addListener (&host);

    ZelvarTest::TestWindow window (slider);
    window.press ({ 15.0f, 100.0f });
    window.dragTo ({ 15.0f, 90.0f });
    window.dragTo ({ 15.0f, 80.0f });
    window.release ({ 15.0f, 80.0f });
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_GE (host.edits, 2);

    slider.setValue (-30.0, juce::sendNotificationSync);
    EXPECT_EQ (manager.getParameterValue ("stereo_enhance"), -30.0f);
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);

    processor.removeListener (&host);
}

TEST_F (SliderAttachmentTest, ChangesFromAnotherThreadWaitForTheMessageThread)
{
    SliderAttachment attachment (manager, "stereo_enhance", slider);
    int changes = 0;
    slider.onValueChange = [&] { ++changes; };

    setFromAnotherThread ("stereo_enhance", 40.0f);
    EXPECT_EQ (slider.getValue(), 0.0);   // only flagged on the host's thread
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return slider.getValue() == 40.0; }, 2000));
    EXPECT_EQ (changes, 1);

    // Following the parameter writes nothing back.
    HostSpy host;
    processor.addListener (&host);
    manager.setParameterValue ("stereo_enhance", 10.0f, true);
    EXPECT_EQ (slider.getValue(), 10.0);
    EXPECT_EQ (host.begins, 0);
    EXPECT_EQ (host.edits, 1);
    processor.removeListener (&host);
}
} // namespace
