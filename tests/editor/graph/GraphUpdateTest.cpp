#include "tests/editor/support/GraphTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
using ZelvarTest::GraphTestRig;

juce::ValueTree stateOf (GraphTestRig& rig)
{
    return rig.processor.getParameterManager().getValueTreeState().state;
}

/** Pumps the message loop until the condition holds or the bound passes. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int boundMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMs;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

    return condition();
}
} // namespace

TEST (EQGraphUpdates, TwoQuickChangesGiveOneUpdateAtOnceAndOneAfterTheInterval)
{
    // The throttle's time moves only by hand, so a stalled machine cannot change the outcome;
    // it starts far past the last update.
    constexpr juce::int64 millisecond = 1000000;
    juce::int64 now = std::numeric_limits<juce::int64>::max() / 2;

    GraphTestRig rig;
    GraphTestRig::pump (80);
    rig.graph->setThrottleClock ([&now] { return now; });

    const auto updatesBefore = rig.graph->getFullUpdateCount();

    rig.setBand (2, "gain_", 5.0f);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesBefore + 1);

    now += 10 * millisecond;
    const auto handlersBefore = rig.graph->getUpdateHandlerCount();
    rig.setBand (2, "gain_", -5.0f);

    // Held back for as long as the interval has not passed, however long the wait really is.
    // Meanwhile the handler is entered only by a one-shot for the rest of the interval (24 ms),
    // not by a stream of posted messages.
    GraphTestRig::pump (120);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesBefore + 1);
    EXPECT_LE (rig.graph->getUpdateHandlerCount() - handlersBefore, 8);

    // The one-shot waiting since then fires at least once more, still a millisecond early.
    now += (EQGraph::fullUpdateIntervalMs - 11) * millisecond;
    const auto handlersEarly = rig.graph->getUpdateHandlerCount();
    GraphTestRig::pump (60);
    ASSERT_GT (rig.graph->getUpdateHandlerCount(), handlersEarly);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesBefore + 1) << "a millisecond early";

    // Then drawn once, with the last value.
    now += millisecond;
    ASSERT_TRUE (pumpUntil ([&] { return rig.graph->getFullUpdateCount() == updatesBefore + 2; }));
    EXPECT_NEAR (rig.graph->getNodeCentre (2).y, rig.graph->decibelsToY (-5.0f), 0.01f);

    // Nothing is left waiting.
    now += 10 * EQGraph::fullUpdateIntervalMs * millisecond;
    GraphTestRig::pump (100);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesBefore + 2);
}

TEST (EQGraphUpdates, ChangesFromAnotherThreadAreDrawnFromTheMessageThread)
{
    GraphTestRig rig;
    GraphTestRig::pump (80);
    const auto before = rig.graph->getFullUpdateCount();
    const auto id = juce::String ("gain_3");

    std::thread host ([&rig, id] { rig.set (id, 9.0f); });
    host.join();

    EXPECT_EQ (rig.graph->getFullUpdateCount(), before);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (rig.graph->getNodeCentre (3).y - rig.graph->decibelsToY (9.0f)) < 0.01f; }));

    // A state change made on a host thread reaches the nodes through the message thread too.
    std::thread restore ([&rig] { stateOf (rig).setProperty ("selected_bank_index", 5, nullptr); });
    restore.join();
    ASSERT_TRUE (pumpUntil ([&] { return rig.graph->getNode (5).isSelected(); }));
    EXPECT_FALSE (rig.graph->getNode (3).isSelected());
}

TEST (EQGraphUpdates, TheKeyboardShowsTheSelectedBandAndIgnoresADamagedIndex)
{
    GraphTestRig rig;
    rig.setScale (1, 0xAB5);                 // C major
    rig.setBand (1, "filter_mode_", 8.0f);   // Harmonic Peak +/-
    rig.setBand (1, "node_center_", 440.0f);
    rig.setBand (1, "window_width_", 1.0f);
    rig.setBand (1, "gain_", 6.0f);
    rig.setBand (1, "power_", 1.0f);
    stateOf (rig).setProperty ("selected_bank_index", 1, nullptr);
    rig.graph->runFullUpdate();

    auto& keyboard = rig.graph->getKeyboard();
    EXPECT_TRUE (keyboard.isNoteEnabled (69));        // A4, in the scale: boosted
    EXPECT_TRUE (keyboard.isNoteInScale (69));
    EXPECT_TRUE (keyboard.isNoteEnabled (70));        // A#4, out of the scale: the opposite cut
    EXPECT_FALSE (keyboard.isNoteInScale (70));
    EXPECT_FALSE (keyboard.isNoteEnabled (81));       // A5: outside the window

    for (const auto damaged : { 6, 200, -1 })
    {
        stateOf (rig).setProperty ("selected_bank_index", damaged, nullptr);
        rig.graph->runFullUpdate();
        EXPECT_EQ (rig.graph->getSelectedBand(), 1) << damaged;
        EXPECT_TRUE (keyboard.isNoteEnabled (70)) << damaged;
    }
}

TEST (EQGraphUpdates, TheDynamicViewRunsOnlyWhileABandIsDynamicAndFollowsTheSnapshots)
{
    GraphTestRig rig;
    rig.setBand (2, { { "filter_mode_", 6.0f }, { "node_center_", 1000.0f }, { "gain_", 12.0f }, { "threshold_", -20.0f },
                      { "attack_", 0.0f }, { "release_", 0.0f }, { "power_", 1.0f }, { "dynamic_", 1.0f } });
    rig.graph->runFullUpdate();
    EXPECT_TRUE (rig.graph->isAnyBandDynamic());
    EXPECT_TRUE (rig.graph->isTimerRunning());

    // A silent detector lies below the threshold: the boost band gets its full boost.
    rig.graph->runDynamicUpdate();    // the first read brings the rings into being
    rig.process (20);
    GraphTestRig::pump (40);
    rig.graph->runDynamicUpdate();

    const auto& columns = rig.graph->getColumnFrequencies();
    const auto at1k = (size_t) (std::lower_bound (columns.begin(), columns.end(), 1000.0f) - columns.begin());
    EXPECT_NEAR (rig.graph->getDynamicColumn()[at1k], rig.graph->getCurveColumn()[at1k], 0.2f);
    EXPECT_GT (rig.graph->getDynamicColumn()[at1k], 10.0f);
    EXPECT_FALSE (rig.graph->getDynamicPath().isEmpty());

    rig.setBand (2, "dynamic_", 0.0f);
    rig.graph->runFullUpdate();
    EXPECT_FALSE (rig.graph->isAnyBandDynamic());
    EXPECT_FALSE (rig.graph->isTimerRunning());
}

TEST (EQGraphUpdates, AHarmonicDynamicBandAtRestDrawsItsDynamicCurveOverItsStaticOne)
{
    // Below the threshold every note peak has its full gain, so the dynamic curve, summed from
    // the audio thread's snapshots, must lie on the static curve at every column.
    GraphTestRig rig;
    rig.setScale (1, 0x891); // C, E, G, B over the whole grid
    rig.setBand (1, { { "filter_mode_", 7.0f }, { "node_center_", 700.0f }, { "window_width_", 3.0f }, { "gain_", 12.0f },
                      { "threshold_", -20.0f }, { "attack_", 0.0f }, { "release_", 0.0f }, { "power_", 1.0f },
                      { "dynamic_", 1.0f } });
    rig.graph->runFullUpdate();

    rig.graph->runDynamicUpdate();    // the first read brings the rings into being
    rig.process (20);
    // The view reads a ring oldest first, as many snapshots as the time since its last read
    // covers; after more than a full ring's worth (512 of 0.75 ms) it takes them all, the newest last.
    GraphTestRig::pump (400);
    rig.graph->runDynamicUpdate();

    const auto& curve = rig.graph->getCurveColumn();
    const auto& dynamic = rig.graph->getDynamicColumn();
    ASSERT_EQ (dynamic.size(), curve.size());
    ASSERT_GT (*std::max_element (curve.begin(), curve.end()), 6.0f) << "the band boosts";

    for (size_t i = 0; i < curve.size(); ++i)
        ASSERT_NEAR (dynamic[i], curve[i], 0.2f) << "column " << i << " at " << rig.graph->getColumnFrequencies()[i] << " Hz";
}

TEST (EQGraphUpdates, SmartQChangesRedrawTheHarmonicCurve)
{
    GraphTestRig rig;
    rig.setScale (0, 0xFFF);
    rig.setBand (0, { { "filter_mode_", 7.0f }, { "node_center_", 60.0f }, { "gain_", 12.0f }, { "power_", 1.0f } });
    rig.set ("smart_q", 1.0f);
    rig.graph->runFullUpdate();
    GraphTestRig::pump (50);

    const auto& columns = rig.graph->getColumnFrequencies();
    const auto at60 = (size_t) (std::lower_bound (columns.begin(), columns.end(), 60.0f) - columns.begin());
    const auto withSmartQ = rig.graph->getCurveColumn()[at60];

    rig.set ("smart_q", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (rig.graph->getCurveColumn()[at60] - withSmartQ) > 0.5f; }));
}

TEST (EQGraphUpdates, ProcessingAllocatesNothingWhileTheGraphIsOpenAndParametersMove)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    GraphTestRig rig;
    rig.setBand (1, "dynamic_", 1.0f);
    rig.setBand (1, "power_", 1.0f);
    rig.graph->runFullUpdate();

    std::atomic<bool> running { true };
    std::thread automation ([&rig, &running]
    {
        auto& manager = rig.processor.getParameterManager();
        int step = 0;

        while (running.load())
        {
            for (int band = 0; band < EQGraph::numBands; ++band)
                manager.setParameterValueNormalised ("gain_" + juce::String (band), (float) (step % 10) / 10.0f, true);

            ++step;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The audio thread runs while the message thread keeps drawing the graph.
    std::atomic<int> blocksDone { 0 }, allocatingBlocks { 0 };
    std::thread audio ([&rig, &blocksDone, &allocatingBlocks]
    {
        juce::AudioBuffer<float> buffer (2, GraphTestRig::blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);

        for (int block = 0; block < 200; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < GraphTestRig::blockSize; ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));

            // Automation arriving on the audio thread itself.
            if (block % 3 == 0)
                rig.processor.getParameterManager().setParameterValueNormalised ("q_fact_1", (float) (block % 7) / 7.0f, true);

            {
                const ZelvarTest::AllocationScope scope;
                rig.processor.processBlock (buffer, midi);

                if (scope.getAllocationCount() != 0)
                    ++allocatingBlocks;
            }

            ++blocksDone;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    while (blocksDone.load() < 200)
        GraphTestRig::pump (2);

    audio.join();
    EXPECT_EQ (allocatingBlocks.load(), 0);
    EXPECT_GT (rig.graph->getFullUpdateCount(), 3);

    running.store (false);
    automation.join();
}

TEST (EQGraphUpdates, BandsThatAreOffDrawTheGhostAndMagicShelvesTheirSidePart)
{
    GraphTestRig rig;
    rig.setBand (0, "filter_mode_", 6.0f);      // a Peak that is off
    rig.setBand (0, "node_center_", 2000.0f);
    rig.setBand (0, "gain_", 10.0f);
    rig.setBand (0, "power_", 0.0f);
    rig.setBand (1, "filter_mode_", 3.0f);      // a Magic Low Shelf that is on
    rig.setBand (1, "node_center_", 200.0f);
    rig.setBand (1, "gain_", 8.0f);
    rig.setBand (1, "power_", 1.0f);
    rig.setBand (5, "filter_mode_", 7.0f);      // the default preset's magic high shelf, off
    rig.graph->runFullUpdate();

    const auto& columns = rig.graph->getColumnFrequencies();
    auto columnAt = [&columns] (float hz) { return (size_t) (std::lower_bound (columns.begin(), columns.end(), hz) - columns.begin()); };

    EXPECT_NEAR (rig.graph->getGhostColumn()[columnAt (2000.0f)], 10.0f, 0.2f);
    EXPECT_NEAR (rig.graph->getCurveColumn()[columnAt (2000.0f)], 0.0f, 0.2f);

    // The full gain is on the mid, the side member carries half of it.
    EXPECT_TRUE (rig.graph->hasMagicShelf());
    EXPECT_NEAR (rig.graph->getCurveColumn()[columnAt (25.0f)], 8.0f, 0.3f);
    EXPECT_NEAR (rig.graph->getMagicColumn()[columnAt (25.0f)], 4.0f, 0.3f);
    EXPECT_NEAR (rig.graph->getMagicColumn()[columnAt (10000.0f)], 0.0f, 0.1f);

    rig.setBand (1, "filter_mode_", 2.0f);
    rig.graph->runFullUpdate();
    EXPECT_FALSE (rig.graph->hasMagicShelf());
}

TEST (EQGraphUpdates, AnUpdateThatChangesNothingDrawsNothing)
{
    GraphTestRig rig;
    ZelvarTest::TestWindow window (*rig.graph);
    GraphTestRig::pump (100);

    window.clearRepaints();
    rig.graph->runFullUpdate();
    GraphTestRig::pump (50);
    EXPECT_FALSE (window.wasRepainted (*rig.graph));

    rig.setBand (2, { { "power_", 1.0f }, { "filter_mode_", 6.0f }, { "gain_", 6.0f } });
    rig.graph->runFullUpdate();
    EXPECT_TRUE (window.wasRepainted (*rig.graph));
}

TEST (EQGraphUpdates, OffTheScreenChangesWaitAndTheDynamicViewStopsThenBothCatchUpWhenShown)
{
    GraphTestRig rig;
    rig.setBand (2, { { "filter_mode_", 6.0f }, { "node_center_", 1000.0f }, { "gain_", 12.0f }, { "power_", 1.0f },
                      { "dynamic_", 1.0f } });
    rig.graph->runFullUpdate();
    GraphTestRig::pump (80);
    ASSERT_TRUE (rig.graph->isTimerRunning());

    rig.graph->windowShownChanged (false);
    EXPECT_FALSE (rig.graph->isTimerRunning()) << "the dynamic view ran for a window nobody sees";

    const auto updatesHidden = rig.graph->getFullUpdateCount();
    rig.setBand (2, "gain_", -6.0f);
    GraphTestRig::pump (100);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesHidden) << "curves were built for a window nobody sees";

    rig.graph->windowShownChanged (true);
    EXPECT_EQ (rig.graph->getFullUpdateCount(), updatesHidden + 1);
    EXPECT_NEAR (rig.graph->getNodeCentre (2).y, rig.graph->decibelsToY (-6.0f), 0.01f) << "shown again, it shows an old value";
    EXPECT_TRUE (rig.graph->isTimerRunning());
}

TEST (EQGraphUpdates, AChangeWaitingForTheThrottleWhenTheWindowGoesIsDrawnWhenItShows)
{
    GraphTestRig rig;
    GraphTestRig::pump (80);

    rig.setBand (1, "gain_", 4.0f);
    rig.setBand (1, "gain_", -4.0f);   // within the interval: waits for the throttle
    rig.graph->windowShownChanged (false);
    GraphTestRig::pump (100);
    EXPECT_NE (rig.graph->getNodeCentre (1).y, rig.graph->decibelsToY (-4.0f));

    rig.graph->windowShownChanged (true);
    EXPECT_NEAR (rig.graph->getNodeCentre (1).y, rig.graph->decibelsToY (-4.0f), 0.01f);
}
