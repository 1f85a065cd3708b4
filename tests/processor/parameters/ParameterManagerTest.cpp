#include "ui/attachments/ParameterAttachments.h"
#include "processor/parameters/ParameterManager.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BareProcessor.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using ZelvarTest::BareProcessor;

/** Counts what a host would hear of parameter edits. */
struct HostSpy : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> edits { 0 };
};

struct RecordingListener : public ParameterManager::Listener
{
    void parameterChanged (const juce::String& id, float value) override
    {
        const juce::ScopedLock lock (mutex);
        calls.push_back ({ id, value, juce::MessageManager::existsAndIsCurrentThread() });
    }

    struct Call { juce::String id; float value; bool onMessageThread; };

    int count (bool onMessageThread) const
    {
        const juce::ScopedLock lock (mutex);
        return (int) std::count_if (calls.begin(), calls.end(), [=] (const Call& c) { return c.onMessageThread == onMessageThread; });
    }

    juce::CriticalSection mutex;
    std::vector<Call> calls;
};

/** A widget whose first change heard on the message thread keeps the message thread inside its
    callback until the other side releases it (or three seconds pass), as a slow repaint would.
    What it records tells whether the other side got through while it held on. */
struct HoldingListener : public ParameterManager::Listener
{
    void parameterChanged (const juce::String&, float value) override
    {
        lastHeard = value;

        if (juce::MessageManager::existsAndIsCurrentThread() && ! held.exchange (true))
        {
            holding.signal();
            releasedInTime = release.wait (3000);
        }
    }

    juce::WaitableEvent holding, release;
    std::atomic<bool> held { false }, releasedInTime { false };
    std::atomic<float> lastHeard { -1.0f };
};

/** A manager over a handful of parameters whose callbacks record what reaches the audio side. */
struct ManagerFixture : public ::testing::Test
{
    static constexpr int numFloats = 40;

    ManagerFixture()
    {
        juce::Array<ParameterSpec> specs;

        for (int index = 0; index < numFloats; ++index)
        {
            ParameterSpec spec;
            spec.id = "float_" + juce::String (index);
            spec.name = "Float " + juce::String (index);
            spec.range = { 0.0f, 100.0f, 0.0f };
            spec.defaultValue = 10.0f;
            spec.onChange = [this, index] (float value) { record (index, value); };
            specs.add (spec);
        }

        ParameterSpec toggle;
        toggle.kind = ParameterKind::boolean;
        toggle.id = "toggle";
        toggle.name = "Toggle";
        toggle.onChange = [this] (float value) { record (numFloats, value); };
        specs.add (toggle);

        ParameterSpec kept;
        kept.kind = ParameterKind::boolean;
        kept.id = "kept";
        kept.name = "Kept";
        kept.restoreWithPreset = false;
        kept.onChange = [this] (float value) { record (numFloats + 1, value); };
        specs.add (kept);

        ParameterSpec choice;
        choice.kind = ParameterKind::choice;
        choice.id = "choice";
        choice.name = "Choice";
        choice.choices = { "a", "b", "c" };
        choice.onChange = [this] (float value) { record (numFloats + 2, value); };
        specs.add (choice);

        manager.createValueTreeState (specs, processor, StateKeys::treeType.toString(), nullptr);
        processor.addListener (&host);
        changes.reserve (4096);
    }

    ~ManagerFixture() override { processor.removeListener (&host); }

    void record (int index, float value) { changes.push_back ({ index, value }); }

    /** Runs the message loop until done() or about a second has passed, delivering what other
        threads changed as the processor's message-thread tick does. */
    template <typename Done>
    void pumpMessageThreadUntil (Done done)
    {
        for (int attempt = 0; attempt < 200 && ! done(); ++attempt)
        {
            manager.deliverPendingNotifications();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    /** Runs one block's worth of parameter hand-off on a separate "audio" thread. */
    void runBlockOnAudioThread()
    {
        std::thread audio ([this] { manager.processPendingChanges(); });
        audio.join();
    }

    /** The changes applied since the last call, values rounded to 1e-3 so they compare exactly. */
    std::vector<std::pair<int, float>> takeChanges()
    {
        auto result = changes;
        changes.clear();

        for (auto& change : result)
            change.second = std::round (change.second * 1000.0f) / 1000.0f;

        return result;
    }

    BareProcessor processor;
    ParameterManager manager;
    HostSpy host;
    std::vector<std::pair<int, float>> changes;
};
} // namespace

TEST_F (ManagerFixture, FirstBlockRunsEveryCallbackOnceInRegistrationOrder)
{
    manager.processPendingChanges();
    const auto first = takeChanges();

    ASSERT_EQ (first.size(), (size_t) numFloats + 3);
    for (int index = 0; index < (int) first.size(); ++index)
        EXPECT_EQ (first[(size_t) index].first, index);

    EXPECT_FLOAT_EQ (first[0].second, 10.0f);

    manager.processPendingChanges();
    EXPECT_TRUE (takeChanges().empty());
}

TEST_F (ManagerFixture, ManyChangesBetweenBlocksRunTheCallbackOnceWithTheLatestValue)
{
    runBlockOnAudioThread();
    takeChanges();

    RecordingListener listener;
    manager.addListener ("float_3", &listener);

    for (auto value : { 11.0f, 12.0f, 13.0f, 14.0f, 15.0f })
        manager.setParameterValue ("float_3", value, true);

    manager.setParameterValue ("float_7", 70.0f, true);

    EXPECT_EQ (listener.count (true), 5);
    runBlockOnAudioThread();

    const auto applied = takeChanges();
    ASSERT_EQ (applied.size(), 2u);
    EXPECT_EQ (applied[0], std::make_pair (3, 15.0f));
    EXPECT_EQ (applied[1], std::make_pair (7, 70.0f));

    // Listeners hear on the message thread only: the block tells them nothing more.
    EXPECT_EQ (listener.count (false), 0);
    EXPECT_FLOAT_EQ (listener.calls.back().value, 15.0f);

    manager.removeListener ("float_3", &listener);
}

TEST_F (ManagerFixture, ChangesMadeOnTheAudioThreadReachTheNextBlock)
{
    std::thread audio ([this]
    {
        manager.processPendingChanges();
        takeChanges();
        manager.setParameterValue ("float_5", 55.0f, true);
        EXPECT_TRUE (takeChanges().empty());
        manager.processPendingChanges();
    });
    audio.join();

    const auto applied = takeChanges();
    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0], std::make_pair (5, 55.0f));
}

TEST_F (ManagerFixture, SilentSetLeavesTheHostUninformedButKeepsEverythingInStep)
{
    runBlockOnAudioThread();
    takeChanges();

    RecordingListener listener;
    manager.addListener ("toggle", &listener);
    const auto editsBefore = host.edits.load();

    manager.setParameterValue ("toggle", 1.0f, false);
    EXPECT_EQ (host.edits.load(), editsBefore);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_FLOAT_EQ (listener.calls[0].value, 1.0f);
    EXPECT_FLOAT_EQ (manager.getParameterValue ("toggle"), 1.0f);
    EXPECT_FLOAT_EQ ((float) *manager.getValueTreeState().getRawParameterValue ("toggle"), 1.0f);

    runBlockOnAudioThread();
    EXPECT_EQ (takeChanges(), (std::vector<std::pair<int, float>> { { numFloats, 1.0f } }));

    // A later change back to the old value must not be taken for "no change".
    manager.setParameterValue ("toggle", 0.0f, true);
    runBlockOnAudioThread();
    EXPECT_EQ (takeChanges(), (std::vector<std::pair<int, float>> { { numFloats, 0.0f } }));

    // The same holds for a silent change of a float that is followed by a host edit back.
    manager.setParameterValue ("float_1", 42.0f, false);
    manager.setParameterValue ("float_1", 10.0f, true);
    runBlockOnAudioThread();
    EXPECT_EQ (takeChanges(), (std::vector<std::pair<int, float>> { { 1, 10.0f } }));

    // And a snapshot of the state carries the silently set value.
    manager.setParameterValue ("choice", 2.0f, false);
    const auto snapshot = manager.createStateSnapshot();
    EXPECT_FLOAT_EQ ((float) snapshot.getChildWithProperty (StateKeys::parameterId, "choice").getProperty (StateKeys::parameterValue), 2.0f);

    manager.removeListener ("toggle", &listener);
}

TEST_F (ManagerFixture, NotifyingSetCallsListenersOnlyWhenTheValueChanges)
{
    RecordingListener listener;
    manager.addListener ("float_2", &listener);

    manager.setParameterValue ("float_2", 20.0f, true);
    manager.setParameterValue ("float_2", 20.0f, true);
    EXPECT_EQ (listener.calls.size(), 1u);
    EXPECT_GT (host.edits.load(), 0);

    manager.removeListener ("float_2", &listener);
}

TEST_F (ManagerFixture, ABurstOfThousandsOfChangesWithNoBlockLosesNone)
{
    runBlockOnAudioThread();
    takeChanges();

    for (int round = 0; round < 200; ++round)
        for (int index = 0; index < numFloats; ++index)
            manager.setParameterValue ("float_" + juce::String (index), (float) ((round * 7 + index) % 100), true);

    manager.setParameterValue ("toggle", 1.0f, true);
    runBlockOnAudioThread();

    const auto applied = takeChanges();
    ASSERT_EQ (applied.size(), (size_t) numFloats + 1);

    for (int index = 0; index < numFloats; ++index)
    {
        EXPECT_EQ (applied[(size_t) index].first, index);
        EXPECT_FLOAT_EQ (applied[(size_t) index].second, (float) ((199 * 7 + index) % 100));
    }
}

TEST_F (ManagerFixture, ConcurrentWritersAndAnAudioThreadNeverLoseTheLastValue)
{
    manager.processPendingChanges();
    takeChanges();

    std::vector<float> lastSeen ((size_t) numFloats, 10.0f);
    std::atomic<bool> writing { true };
    std::mutex changesMutex;

    std::thread audio ([&]
    {
        while (writing.load())
        {
            manager.processPendingChanges();
            const std::lock_guard<std::mutex> lock (changesMutex);
            for (const auto& [index, value] : takeChanges())
                if (index < numFloats)
                    lastSeen[(size_t) index] = value;
        }
    });

    constexpr int numWriters = 4;
    std::vector<std::thread> writers;

    for (int writer = 0; writer < numWriters; ++writer)
    {
        writers.emplace_back ([this, writer]
        {
            juce::Random random (writer + 1);
            for (int step = 0; step < 3000; ++step)
            {
                // Each writer owns a quarter of the parameters, so its last write is the final value.
                const auto index = writer + numWriters * random.nextInt (numFloats / numWriters);
                manager.setParameterValue ("float_" + juce::String (index), (float) random.nextInt (100), true);
            }
        });
    }

    for (auto& thread : writers)
        thread.join();

    writing = false;
    audio.join();
    runBlockOnAudioThread();

    for (const auto& [index, value] : takeChanges())
        if (index < numFloats)
            lastSeen[(size_t) index] = value;

    for (int index = 0; index < numFloats; ++index)
        EXPECT_FLOAT_EQ (lastSeen[(size_t) index], manager.getParameterValue ("float_" + juce::String (index))) << index;
}

TEST_F (ManagerFixture, TheAudioThreadNeverWaitsForAWidgetTheMessageThreadIsTelling)
{
    // The message thread hears of a change as JUCE's adapter tells the manager, then tells a slow
    // widget, and stays inside the widget's callback until the audio thread's automation has
    // returned (or gives up).
    struct SlowWidget : public ParameterManager::Listener
    {
        void parameterChanged (const juce::String&, float value) override
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
            {
                ++heardElsewhere;
                return;
            }

            heardOnMessageThread = value;

            if (! held.exchange (true))
            {
                holdingTheMessageThread.signal();
                audioChangeReturnedMeanwhile = audioChangeReturned.wait (3000);
            }
        }

        juce::WaitableEvent holdingTheMessageThread, audioChangeReturned;
        std::atomic<bool> held { false }, audioChangeReturnedMeanwhile { false };
        std::atomic<float> heardOnMessageThread { -1.0f };
        std::atomic<int> heardElsewhere { 0 };
    };

    SlowWidget widget;
    manager.addListener ("float_3", &widget);

    std::thread audio ([&]
    {
        manager.processPendingChanges();
        ASSERT_TRUE (widget.holdingTheMessageThread.wait (3000));
        manager.setParameterValue ("float_3", 70.0f, true);
        widget.audioChangeReturned.signal();
        manager.processPendingChanges();
    });

    manager.parameterChanged ("float_3", 40.0f);
    manager.deliverPendingNotifications();
    audio.join();
    manager.deliverPendingNotifications();
    manager.removeListener ("float_3", &widget);

    EXPECT_TRUE (widget.audioChangeReturnedMeanwhile.load()) << "the audio thread's change waited for the message thread";
    EXPECT_FLOAT_EQ (widget.heardOnMessageThread.load(), 70.0f) << "the next delivery told the widget the newest value";
    EXPECT_EQ (widget.heardElsewhere.load(), 0) << "listeners hear on the message thread only";
    EXPECT_FLOAT_EQ (manager.getParameterValue ("float_3"), 70.0f);
}

TEST_F (ManagerFixture, TheHandOffAllocatesNothing)
{
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();
    runBlockOnAudioThread();
    takeChanges();

    for (int index = 0; index < numFloats; ++index)
        manager.setParameterValue ("float_" + juce::String (index), 50.0f, true);

    std::size_t allocations = 0;
    const juce::String toggleId ("toggle");
    std::thread audio ([&]
    {
        const ZelvarTest::AllocationScope scope;
        manager.processPendingChanges();
        manager.setParameterValue (toggleId, 1.0f, true);
        manager.processPendingChanges();
        allocations = scope.getAllocationCount();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (takeChanges().size(), (size_t) numFloats + 1);
}

TEST_F (ManagerFixture, PresetRestoreKeepsParametersThatDoNotTravelWithPresets)
{
    manager.processPendingChanges();
    manager.setParameterValue ("float_0", 33.0f, true);
    juce::MemoryBlock saved;
    manager.writeState (saved);

    manager.setParameterValue ("kept", 1.0f, true);
    manager.setParameterValue ("float_0", 44.0f, true);

    // No block has run since "kept" changed: the value to keep is still the current one.
    ASSERT_TRUE (manager.restorePresetState (saved.getData(), (int) saved.getSize()));
    EXPECT_FLOAT_EQ (manager.getParameterValue ("float_0"), 33.0f);
    EXPECT_FLOAT_EQ (manager.getParameterValue ("kept"), 1.0f);

    // A host restore applies it.
    ASSERT_TRUE (manager.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_FLOAT_EQ (manager.getParameterValue ("kept"), 0.0f);
}

TEST_F (ManagerFixture, WriteStateReplacesTheBlockAndTellsTheHostNothing)
{
    manager.processPendingChanges();
    juce::MemoryBlock block ("garbage that must go", 20);
    const auto editsBefore = host.edits.load();

    manager.writeState (block);

    EXPECT_EQ (host.edits.load(), editsBefore);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    ASSERT_TRUE (tree.hasType (StateKeys::treeType));
    EXPECT_EQ (tree.getNumChildren(), numFloats + 3);
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty (StateKeys::parameterId, "float_9").getProperty (StateKeys::parameterValue), 10.0f);

    juce::MemoryOutputStream expected;
    tree.writeToStream (expected);
    EXPECT_EQ (block.getSize(), expected.getDataSize());
}

TEST_F (ManagerFixture, RestoredHiddenParametersSetRegisteredParametersOnly)
{
    auto tree = manager.createStateSnapshot();
    juce::ValueTree known ("hidden_param");
    known.setProperty ("param_name", "float_4", nullptr).setProperty ("param_val", 77.0f, nullptr);
    juce::ValueTree unknown ("hidden_param");
    unknown.setProperty ("param_name", "no_such_parameter", nullptr).setProperty ("param_val", 1.0f, nullptr);
    tree.appendChild (unknown, nullptr);
    tree.appendChild (known, nullptr);

    ASSERT_TRUE (manager.restoreState (tree));
    EXPECT_FLOAT_EQ (manager.getParameterValue ("float_4"), 77.0f);
}

TEST_F (ManagerFixture, ATreeOfAnotherTypeIsRefusedAndChangesNothing)
{
    manager.setParameterValue ("float_6", 66.0f, true);
    juce::ValueTree foreign ("SOMETHING_ELSE");
    foreign.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "float_6", nullptr).setProperty ("value", 1.0f, nullptr), nullptr);

    EXPECT_FALSE (manager.restoreState (foreign));
    EXPECT_FALSE (manager.restoreState (nullptr, 0));
    EXPECT_FLOAT_EQ (manager.getParameterValue ("float_6"), 66.0f);
    EXPECT_TRUE (manager.getValueTreeState().state.hasType (StateKeys::treeType));
}

TEST_F (ManagerFixture, ButtonAttachmentFollowsTheParameterWithoutEchoingIt)
{
    manager.setParameterValue ("toggle", 1.0f, true);
    juce::ToggleButton button;
    ButtonAttachment attachment (manager, "toggle", button);
    EXPECT_TRUE (button.getToggleState());

    const auto editsBefore = host.edits.load();
    std::thread other ([this] { manager.setParameterValue ("toggle", 0.0f, true); });
    other.join();

    const auto editsAfterChange = host.edits.load();
    EXPECT_EQ (editsAfterChange, editsBefore + 1);

    pumpMessageThreadUntil ([&] { return ! button.getToggleState(); });

    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (host.edits.load(), editsAfterChange);

    // A click sets the parameter as one gesture.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (manager.getParameterValue ("toggle"), 1.0f);
}

TEST_F (ManagerFixture, AttachmentCallbackRunsOnTheMessageThreadWithTheLatestValue)
{
    std::vector<float> received;
    ParameterManagerAttachment attachment (manager, "float_8", [&] (float value)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        received.push_back (value);
    });
    EXPECT_TRUE (received.empty());

    std::thread other ([this]
    {
        manager.setParameterValue ("float_8", 1.0f, true);
        manager.setParameterValue ("float_8", 2.0f, true);
        manager.setParameterValue ("float_8", 3.0f, true);
    });
    other.join();

    pumpMessageThreadUntil ([&] { return ! received.empty(); });

    ASSERT_EQ (received.size(), 1u);
    EXPECT_FLOAT_EQ (received[0], 3.0f);
}

// The editor's change holds the message thread inside a widget's callback while the host's
// automation of the same parameter arrives on the audio thread through JUCE's own path
// (setValueNotifyingHost, as the VST3 and VST 2.4 wrappers apply it): the audio thread must get
// through while the widget still holds on. One parameter of each kind, since JUCE tells the
// value-tree adapter of a float from setValue and of the others from the parameter's locked
// listener loop.
TEST_F (ManagerFixture, TheHostsAutomationNeverWaitsForAWidgetTheEditorsChangeIsStillTelling)
{
    struct Case { const char* id; float editorValue; float hostNormalised; float hostPlain; };
    const Case cases[] { { "float_3", 40.0f, 0.7f, 70.0f }, { "toggle", 1.0f, 0.0f, 0.0f }, { "choice", 2.0f, 0.5f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        HoldingListener widget;
        manager.addListener (c.id, &widget);
        auto* parameter = manager.getParameter (c.id);
        std::atomic<bool> hostReturned { false };

        std::thread audio ([&]
        {
            manager.processPendingChanges();

            if (! widget.holding.wait (3000))
                return;

            parameter->setValueNotifyingHost (c.hostNormalised);
            hostReturned = true;
            widget.release.signal();
            manager.processPendingChanges();
        });

        manager.setParameterValue (c.id, c.editorValue, true);
        audio.join();
        manager.removeListener (c.id, &widget);

        EXPECT_TRUE (hostReturned.load());
        EXPECT_TRUE (widget.releasedInTime.load()) << "the host's automation waited for the editor's widget";
        EXPECT_FLOAT_EQ (manager.getParameterValue (c.id), c.hostPlain);
        EXPECT_FLOAT_EQ (widget.lastHeard.load(), c.hostPlain) << "the widget ends on the host's value";
        const auto applied = takeChanges();
        ASSERT_FALSE (applied.empty());
        EXPECT_FLOAT_EQ (applied.back().second, c.hostPlain) << "the chain ends on the host's value";
    }
}

// A change the audio thread makes while a widget's callback runs on the message thread, with no
// block after it (a VST3 flush of parameters with no audio, the last block before the host stops,
// the end of an offline render), still reaches the widgets.
TEST_F (ManagerFixture, AChangeMadeWhileAWidgetIsBeingToldReachesTheWidgetsWithNoLaterBlock)
{
    juce::ToggleButton button;
    ButtonAttachment attachment (manager, "toggle", button);
    HoldingListener holder;
    manager.addListener ("toggle", &holder);
    auto* toggle = manager.getParameter ("toggle");

    std::thread audio ([&]
    {
        manager.processPendingChanges();

        if (! holder.holding.wait (3000))
            return;

        toggle->setValueNotifyingHost (0.0f);
        holder.release.signal();
    });

    // Set silently, so that only the manager's own listener lists are busy on the message thread.
    manager.setParameterValue ("toggle", 1.0f, false);
    audio.join();

    for (int attempt = 0; attempt < 100 && button.getToggleState(); ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    manager.removeListener ("toggle", &holder);
    EXPECT_TRUE (holder.releasedInTime.load());
    EXPECT_FLOAT_EQ (manager.getParameterValue ("toggle"), 0.0f);
    EXPECT_FALSE (button.getToggleState()) << "the button still shows the value the audio thread replaced";
    EXPECT_FLOAT_EQ (holder.lastHeard.load(), 0.0f);
}

// A host may run each block on whichever of its worker threads is free. The first change of a
// block on a thread that did not run the last one is still a change from a thread that is not the
// message thread: it must not wait for the widget the message thread is telling.
TEST_F (ManagerFixture, AHostThatMovesItsBlocksBetweenWorkerThreadsNeverWaitsForAWidget)
{
    HoldingListener widget;
    manager.addListener ("toggle", &widget);
    auto* toggle = manager.getParameter ("toggle");
    std::atomic<bool> hostReturned { false };

    // A pool's workers live on: the first one stays while the second runs the next block.
    juce::WaitableEvent firstBlockDone, poolStops;
    std::thread first ([&]
    {
        manager.processPendingChanges();
        firstBlockDone.signal();
        poolStops.wait (10000);
    });
    ASSERT_TRUE (firstBlockDone.wait (3000));
    takeChanges();

    std::thread second ([&]
    {
        if (! widget.holding.wait (3000))
            return;

        toggle->setValueNotifyingHost (0.0f);
        hostReturned = true;
        widget.release.signal();
        manager.processPendingChanges();
    });

    manager.setParameterValue ("toggle", 1.0f, false);
    second.join();
    poolStops.signal();
    first.join();
    manager.removeListener ("toggle", &widget);

    EXPECT_TRUE (hostReturned.load());
    EXPECT_TRUE (widget.releasedInTime.load()) << "the second worker's change waited for the message thread";
    EXPECT_FLOAT_EQ (manager.getParameterValue ("toggle"), 0.0f);
    const auto applied = takeChanges();
    ASSERT_FALSE (applied.empty());
    EXPECT_EQ (applied.back(), std::make_pair (numFloats, 0.0f));
}
