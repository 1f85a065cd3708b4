/*
 * Checks that host automation and one processed block on a thread of their own allocate nothing
 * while the kit's bound widgets listen, and that the new values still reach each widget on the
 * message thread. The fixture prepares the processor and constructs the widgets against its
 * parameter manager. Each automation round sets seven parameters to the same normalised value and
 * then runs one block on that thread, counting allocations only for those steps.
 */
#include "ui/meters/PeakRmsMeter.h"
#include "ui/meters/RadialMeter.h"
#include "ui/widgets/buttons/LabelButton.h"
#include "ui/widgets/buttons/LimiterToggle.h"
#include "ui/widgets/buttons/MultiStateButton.h"
#include "ui/widgets/buttons/SquaredButton.h"
#include "ui/widgets/sliders/TextSlider.h"
#include "ui/widgets/sliders/VerticalSlider.h"
#include "tests/support/AllocationCounter.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** The kit's bound widgets over a processor that runs blocks, as in an open editor. */
struct BoundWidgets : public ZelvarTest::ProcessorFixture
{
    BoundWidgets()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        // 512 samples per block, the same as the buffer each automation round processes.
        processor.prepareToPlay (48000.0, 512);
    }

    ~BoundWidgets() override { processor.releaseResources(); }

    /** Host automation on a thread of its own, then one block there; the allocations of both. */
    std::size_t automateOnTheAudioThread (float amount)
    {
        std::size_t allocations = 0;
        juce::Array<juce::RangedAudioParameter*> parameters;

        // One parameter for each bound widget below; each of them must be found in the manager.
        for (const auto* id : { "int_bypass", "filter_solo", "smart_q", "in_limiter", "scale_switch", "stereo_enhance", "in_gain" })
            parameters.add (manager.getParameter (id));

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            buffer.clear();
            // Made after the buffer and MIDI buffer, so their own allocations are not counted.
            const ZelvarTest::AllocationScope scope;

            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (amount);

            processor.processBlock (buffer, midi);
            allocations = scope.getAllocationCount();
        });

        audio.join();
        return allocations;
    }

    SquaredButton power { manager, "int_bypass", SquaredButton::powerKind };
    SquaredButton solo { manager, "filter_solo", SquaredButton::soloKind };
    LabelButton smartQ { manager, "smart_q", "SmartQ" };
    LimiterToggle limiter { manager, "in_limiter" };
    MultiStateButton slots { manager, "scale_switch", 3 };
    TextSlider stereo { manager, manager.getParameterSpec ("stereo_enhance"), TextSlider::mainViewStyle };
    VerticalSlider fader { manager, "in_gain" };
    PeakRmsMeter meter { 0, &processor.getEffect() };
    RadialMeter lamp { processor, 0 };
};

TEST_F (BoundWidgets, AutomationFromTheAudioThreadAllocatesNothingAndStillReachesEveryWidget)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    // An untested first round at 0.0, then 50 ms of pumping so the widgets take that state before
    // the counted round at 1.0.
    automateOnTheAudioThread (0.0f);
    ZelvarTest::pumpFor (50);

    EXPECT_EQ (automateOnTheAudioThread (1.0f), 0u);

    EXPECT_TRUE (ZelvarTest::pumpUntil ([&]
    {
        // A normalised 1.0 shows as on for every toggle, the third slot of the multi-state button,
        // 100 on the stereo slider and 24 on the fader.
        return power.getToggleState() && solo.getToggleState() && smartQ.getToggleState() && limiter.getToggleState()
            && slots.getButtons()[2]->getToggleState() && stereo.getValue() == 100.0 && fader.getValue() == 24.0;
    }, 3000));
}
} // namespace
