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

    // The audio thread hears each changed parameter once more, with its current value.
    ASSERT_EQ (listener.count (false), 1);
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

TEST_F (ManagerFixture, TheAudioThreadNeverWaitsForAListenerLockTheMessageThreadHolds)
{
    // The message thread holds the parameter's listener lock, as it does while it adds or removes a
    // widget: here it tells a slow widget of a change and keeps the lock until the audio thread's
    // automation has returned (or gives up). It enters the manager directly, so that no lock of
    // JUCE's own parameter is held, only the manager's.
    struct SlowWidget : public ParameterManager::Listener
    {
        void parameterChanged (const juce::String&, float value) override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                holdingTheLock.signal();
                audioChangeReturnedMeanwhile = audioChangeReturned.wait (3000);
            }
            else
            {
                heardOnAudioThread = value;
            }
        }

        juce::WaitableEvent holdingTheLock, audioChangeReturned;
        std::atomic<bool> audioChangeReturnedMeanwhile { false };
        std::atomic<float> heardOnAudioThread { -1.0f };
    };

    SlowWidget widget;
    manager.addListener ("float_3", &widget);

    std::thread audio ([&]
    {
        manager.processPendingChanges();
        ASSERT_TRUE (widget.holdingTheLock.wait (3000));
        manager.setParameterValue ("float_3", 70.0f, true);
        widget.audioChangeReturned.signal();

        for (int block = 0; block < 1000 && widget.heardOnAudioThread.load() != 70.0f; ++block)
        {
            manager.processPendingChanges();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    manager.parameterChanged ("float_3", 40.0f);
    audio.join();
    manager.removeListener ("float_3", &widget);

    EXPECT_TRUE (widget.audioChangeReturnedMeanwhile.load()) << "the audio thread's change waited for the message thread";
    EXPECT_FLOAT_EQ (widget.heardOnAudioThread.load(), 70.0f) << "a later block told the widget the newest value";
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

    for (int attempt = 0; attempt < 100 && button.getToggleState(); ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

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

    for (int attempt = 0; attempt < 100 && received.empty(); ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_EQ (received.size(), 1u);
    EXPECT_FLOAT_EQ (received[0], 3.0f);
}
