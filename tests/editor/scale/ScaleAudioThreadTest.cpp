#include "editor/notes/NotesComponent.h"
#include "editor/scale/ScalePresetBox.h"
#include "editor/scale/ScalePresetWindow.h"
#include "tests/editor/scale/ScaleTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <thread>

using namespace ScaleTest;

namespace
{
/** The scale components of an open editor over a processor that runs blocks. */
struct OpenScaleComponents : public ScaleFixture
{
    OpenScaleComponents()
    {
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        processor.prepareToPlay (44100.0, 512);

        for (int band = 0; band < 6; ++band)
            panels.add (std::make_unique<NotesComponent> (processor, band))->setSize (1313, 34);
    }

    ~OpenScaleComponents() override
    {
        panels.clear();
        processor.releaseResources();
    }

    /** One block on a thread of its own; the allocations made inside it. */
    std::size_t processBlockCountingAllocations (const std::function<void()>& alsoOnTheAudioThread = {})
    {
        std::size_t allocations = 0;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            buffer.clear();
            const ZelvarTest::AllocationScope scope;
            processor.processBlock (buffer, midi);

            if (alsoOnTheAudioThread)
                alsoOnTheAudioThread();

            allocations = scope.getAllocationCount();
        });

        audio.join();
        return allocations;
    }

    ScalePresetWindow window { processor };
    ScalePresetBox box { processor, window };
    juce::OwnedArray<NotesComponent> panels;
};
} // namespace

TEST_F (OpenScaleComponents, ToggleChangesOnTheAudioThreadAllocateNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    processBlockCountingAllocations();

    // The first block hands the switch to the first scale slot to the message thread; it must
    // have run before the toggles below, or it would load the slot's toggles over them.
    ASSERT_TRUE (pumpUntil ([this] { return ! processor.hasPendingMessageThreadWork(); }));
    pump (50);

    // Every toggle changed here is announced again on the audio thread at the next block, to
    // the box and to every note button's attachment; a detected key sets 72 more there.
    for (int band = 0; band < 6; ++band)
        setToggles (band, dMajor);

    const auto allocations = processBlockCountingAllocations ([this] { processor.applyDetectedKey (9); }); // A major
    EXPECT_EQ (allocations, 0u);

    // And the components still follow what the audio thread did.
    EXPECT_TRUE (pumpUntil ([&] { return panels[5]->getButton (10).getToggleState() && ! panels[5]->getButton (8).getToggleState(); }));
}
