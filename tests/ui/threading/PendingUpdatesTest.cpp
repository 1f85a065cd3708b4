/*
 * Tests PendingUpdates, which gathers bit flags posted from any thread and hands them to a handler
 * on the message thread, paced by the shared FramePacedTimer. Posts made before a delivery are
 * merged into one pending mask. The shared timer, a direct deliver(), postOrDeliver on the message
 * thread, or a hidden window shown again or destroyed hands the whole mask over in a single
 * handler run and clears it. The fixture requires that no paced timer runs before or after each
 * test, so each instance's timer must go with it. Later tests cover the slower pace while every
 * window is hidden, and handlers that destroy or create instances in the middle of a pass.
 */
#include "ui/threading/PendingUpdates.h"
#include "tests/support/AllocationCounter.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** What one instance's handler saw. */
struct Deliveries
{
    // Number of handler runs; with several posts merged into one delivery, this stays at one.
    int count = 0;
    // The OR of every mask delivered, so bits from separate deliveries add up rather than replace
    // each other.
    std::uint32_t bits = 0;
    // Starts true and can only turn false: a single run off the message thread clears it for good.
    bool allOnMessageThread = true;

    // The handler captures this, so the Deliveries must stay at one address for as long as its
    // PendingUpdates lives. Assigning a new value to it keeps the address, which is why the reset
    // to {} in a later test still records.
    PendingUpdates::Handler recorder()
    {
        return [this] (std::uint32_t delivered)
        {
            ++count;
            bits |= delivered;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }
};

/** An editor window as the pacing sees it: a frame source, on screen or not. */
struct Window
{
    juce::Component component;
    FramePacedTimer::FrameSource frames { component };

    // Showing or hiding goes through the frame source, which is what the pacing reacts to.
    void setShown (bool shown) { frames.setOnScreen (shown); }
};

/** Lets every shared timer tick a few times. */
void pumpSeveralTicks()
{
    // Four of the default intervals give every timer of that interval several chances to deliver,
    // so a second delivery that should not happen would show up.
    ZelvarTest::pumpFor (4 * PendingUpdates::defaultPollIntervalMs);
}

struct PendingUpdatesTest : public ::testing::Test
{
    // Everything that registers elsewhere in the program is gone between tests.
    void SetUp() override
    {
        // A timer left running by an earlier test, or a shared timer that never stopped, fails
        // here instead of disturbing this test's timing.
        ASSERT_EQ (FramePacedTimer::getNumRunning(), 0);
        ASSERT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ (FramePacedTimer::getNumRunning(), 0);
        EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), 0) << "the shared timer outlived its last instance";
    }
};
} // namespace

// All four posts finish before the join, while the message thread is blocked, so they are all
// pending together; posting bit 3 twice merges into one bit.
TEST_F (PendingUpdatesTest, PostsFromAnotherThreadArriveOnceOnTheMessageThreadWithEveryBit)
{
    Deliveries seen;
    PendingUpdates updates (seen.recorder());

    std::thread other ([&]
    {
        updates.post (1u << 0);
        updates.post (1u << 3);
        updates.post (1u << 3);
        updates.post (1u << 31);
    });
    other.join();

    // pumpUntil gives up after 2000 ms and returns false, which stops the test.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return seen.count > 0; }, 2000));
    // Extra ticks after the first delivery show that the merged posts do not produce a second run.
    pumpSeveralTicks();

    EXPECT_EQ (seen.count, 1) << "several posts before delivery run the handler once";
    EXPECT_EQ (seen.bits, (1u << 0) | (1u << 3) | (1u << 31));
    EXPECT_TRUE (seen.allOnMessageThread);
    EXPECT_FALSE (updates.isPending());
}

TEST_F (PendingUpdatesTest, TheHandlerRunsOnlyWhenSomethingWasPosted)
{
    Deliveries seen;
    PendingUpdates updates (seen.recorder());

    pumpSeveralTicks();
    // deliver() with nothing pending does not call the handler at all.
    updates.deliver();
    EXPECT_EQ (seen.count, 0);

    updates.post (4);
    EXPECT_TRUE (updates.isPending());
    // The first deliver() hands over 4 and clears the mask, so the second one finds nothing and
    // the later ticks find nothing either.
    updates.deliver();
    updates.deliver();
    pumpSeveralTicks();

    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.bits, 4u);

    // A later post is a new delivery with only its own bits.
    seen = {};
    // After the earlier delivery the mask was cleared, so this delivery carries 2 alone and not 4
    // | 2.
    updates.post (2);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return seen.count > 0; }, 2000));
    EXPECT_EQ (seen.bits, 2u);
}

TEST_F (PendingUpdatesTest, PostOrDeliverRunsAtOnceOnTheMessageThreadWithWhatWasPending)
{
    Deliveries seen;
    PendingUpdates updates (seen.recorder());

    // Off the message thread postOrDeliver behaves like post and leaves 1 pending.
    std::thread other ([&] { updates.postOrDeliver (1); });
    other.join();

    EXPECT_EQ (seen.count, 0) << "off the message thread it only posts";
    EXPECT_TRUE (updates.isPending());

    // The test body runs on the message thread, so this delivers at once, within the call: the
    // pending 1 merged with 8 gives 9.
    updates.postOrDeliver (8);

    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.bits, 9u);
    EXPECT_FALSE (updates.isPending());

    pumpSeveralTicks();
    EXPECT_EQ (seen.count, 1) << "what was handed over at once is not delivered again";
}

TEST_F (PendingUpdatesTest, TheOneBitFormRunsItsHandler)
{
    int runs = 0;
    // The handler that takes no mask; post() with no argument is enough to make it pending, and
    // two such posts still run it once.
    PendingUpdates updates ([&] { ++runs; });

    std::thread other ([&] { updates.post(); updates.post(); });
    other.join();

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return runs > 0; }, 2000));
    pumpSeveralTicks();
    EXPECT_EQ (runs, 1);
}

TEST_F (PendingUpdatesTest, NothingIsDeliveredAfterDestruction)
{
    Deliveries destroyedSeen, survivorSeen;
    auto destroyed = std::make_unique<PendingUpdates> (destroyedSeen.recorder());
    PendingUpdates survivor (survivorSeen.recorder());

    std::thread other ([&]
    {
        destroyed->post (1);
        survivor.post (1);
    });
    other.join();

    // Destroyed with a bit still pending; its handler must never run, even though the shared timer
    // keeps going for the survivor.
    destroyed.reset();

    // The survivor's delivery shows the shared timer ticked after the other one went.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return survivorSeen.count > 0; }, 2000));
    pumpSeveralTicks();
    EXPECT_EQ (destroyedSeen.count, 0);
}

TEST_F (PendingUpdatesTest, PostingAllocatesNothing)
{
    // The test depends on allocation counting being available.
    ZELVAR_REQUIRE_ALLOCATION_COUNTING();

    Deliveries seen;
    PendingUpdates updates (seen.recorder());
    std::size_t allocations = 0;

    std::thread audio ([&]
    {
        // Counts the allocations made while it is alive, so setting up the thread itself is left
        // out.
        const ZelvarTest::AllocationScope scope;

        for (std::uint32_t i = 0; i < 1000; ++i)
        {
            // Over 1000 rounds both i % 32 and (i + 7) % 32 go through every bit from 0 to 31.
            // postOrDeliver is off the message thread here, so it only posts.
            updates.post (1u << (i % 32));
            updates.postOrDeliver (1u << ((i + 7) % 32));
            updates.post();
        }

        allocations = scope.getAllocationCount();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return seen.count > 0; }, 2000));
    // Every post finished before the join, so the first delivery carries all 32 bits merged
    // together.
    EXPECT_EQ (seen.bits, 0xFFFFFFFFu);
}

TEST_F (PendingUpdatesTest, ManyInstancesOfOneIntervalAreDeliveredInOneWakeUp)
{
    // Three batches of 24 are made, with a pause of just over half an interval after each, at i =
    // 23, 47 and 71, so the batches start at different phases of the poll interval.
    constexpr int numInstances = 72;
    std::vector<Deliveries> seen (numInstances);
    std::vector<double> deliveredAt (numInstances, 0.0);
    std::vector<std::unique_ptr<PendingUpdates>> instances;

    // Made over several intervals: each would otherwise keep a phase of its own.
    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back (std::make_unique<PendingUpdates> ([&, i] (std::uint32_t bits)
        {
            seen[(size_t) i].recorder() (bits);
            deliveredAt[(size_t) i] = juce::Time::getMillisecondCounterHiRes();
        }));

        if (i % 24 == 23)
            ZelvarTest::pumpFor (PendingUpdates::defaultPollIntervalMs / 2 + 1);
    }

    // Each instance counts as one running paced timer.
    EXPECT_EQ (FramePacedTimer::getNumRunning(), numInstances);

    Deliveries fastSeen;
    // A second interval of 16 ms, so the group of default-interval instances is not the only one
    // the shared timer serves.
    PendingUpdates fast (fastSeen.recorder(), 16);

    // Past each one's first look, which comes at the first moment of its interval after it was made.
    pumpSeveralTicks();

    std::thread other ([&]
    {
        // Instance i posts bit i % 32, so each instance's delivered mask can be told apart from
        // its neighbours'.
        for (int i = 0; i < numInstances; ++i)
            instances[(size_t) i]->post (1u << (i % 32));

        fast.post (2);
    });
    other.join();

    const auto allDelivered = [&]
    {
        for (const auto& s : seen)
            if (s.count == 0)
                return false;

        return fastSeen.count > 0;
    };

    ASSERT_TRUE (ZelvarTest::pumpUntil (allDelivered, 2000));
    pumpSeveralTicks();

    for (int i = 0; i < numInstances; ++i)
    {
        EXPECT_EQ (seen[(size_t) i].count, 1) << "instance " << i;
        EXPECT_EQ (seen[(size_t) i].bits, 1u << (i % 32)) << "instance " << i;
    }

    // All posted before the first look: one look at the interval's moment hands everything over.
    const auto [earliest, latest] = std::minmax_element (deliveredAt.begin(), deliveredAt.end());
    // If the batches kept the phases they were made at, their deliveries would spread over up to a
    // whole interval; requiring under half an interval means they were all looked at in one
    // wake-up.
    EXPECT_LT (*latest - *earliest, 0.5 * PendingUpdates::defaultPollIntervalMs)
        << "instances of one interval were looked at in separate wake-ups";
    EXPECT_EQ (fastSeen.bits, 2u);

    instances.clear();
    // Only the 16 ms instance is left, so each destroyed instance took its running count with it.
    EXPECT_EQ (FramePacedTimer::getNumRunning(), 1);
}

TEST_F (PendingUpdatesTest, HandlersMayDestroyAndCreateInstancesWhileTheTimerDelivers)
{
    // The shared timer reaches instances in the order they were made. The marker runs first in
    // every pass and posts itself again, so the log shows where one pass ends.
    std::vector<juce::String> log;
    std::unique_ptr<PendingUpdates> marker, first, middle, last, fourth, added;

    // Posting again from inside its own handler leaves it pending for the next pass, so it runs
    // once per pass and marks where each pass begins.
    marker = std::make_unique<PendingUpdates> ([&] { log.push_back ("pass"); marker->post(); });
    first = std::make_unique<PendingUpdates> ([&] { log.push_back ("first"); });
    middle = std::make_unique<PendingUpdates> ([&]
    {
        log.push_back ("middle");
        // first has already run in this pass, but last has not; last must then be skipped, not
        // called through a dead instance.
        first.reset();
        last.reset();
        added = std::make_unique<PendingUpdates> ([&] { log.push_back ("added"); });
        added->post();
        // The instance whose handler is running destroys itself, and the pass must go on to
        // fourth.
        middle.reset();   // its own owner goes too
    });
    last = std::make_unique<PendingUpdates> ([&] { log.push_back ("last"); });
    fourth = std::make_unique<PendingUpdates> ([&] { log.push_back ("fourth"); });

    // All pending before one pass.
    std::thread other ([&]
    {
        for (auto* instance : { marker.get(), first.get(), middle.get(), last.get(), fourth.get() })
            instance->post();
    });
    other.join();

    const auto count = [&] (const char* name) { return std::count (log.begin(), log.end(), juce::String (name)); };
    // More than two passes means the pass after the one that made added has also finished.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return count ("added") > 0 && count ("pass") > 2; }, 2000));

    // The first pass in order: last is missing because middle destroyed it, and nothing is
    // repeated or skipped after the removals.
    const std::vector<juce::String> firstPass { "pass", "first", "middle", "fourth" };
    ASSERT_GE (log.size(), firstPass.size());
    EXPECT_EQ (std::vector<juce::String> (log.begin(), log.begin() + (long) firstPass.size()), firstPass)
        << "removals during a pass must not make it skip or repeat the instances after them";
    EXPECT_EQ (count ("last"), 0) << "an instance destroyed during delivery was still called";
    EXPECT_EQ (count ("first"), 1);
    EXPECT_EQ (count ("middle"), 1);
    EXPECT_EQ (count ("added"), 1) << "an instance made during delivery is served";
    // marker, fourth and added are left.
    EXPECT_EQ (FramePacedTimer::getNumRunning(), 3);

    // Reset here so the fixture's TearDown finds no timers running.
    for (auto* owner : { &marker, &fourth, &added })
        owner->reset();
}

TEST_F (PendingUpdatesTest, TheLastInstanceMayGoFromItsOwnHandler)
{
    int runs = 0;
    std::unique_ptr<PendingUpdates> only;
    // The handler destroys the last instance, which ends the shared timer from inside its own
    // callback.
    only = std::make_unique<PendingUpdates> ([&] { ++runs; only.reset(); });

    std::thread other ([&] { only->post(); });
    other.join();

    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return runs > 0; }, 2000));
    pumpSeveralTicks();

    EXPECT_EQ (runs, 1);
    EXPECT_EQ (only, nullptr);
    // The fixture checks that the timer went with it.
}

//==============================================================================
TEST_F (PendingUpdatesTest, DeliveriesSlowToTheUnseenPaceOnlyWhileEveryWindowIsHidden)
{
    // The editor's windows: which exist and which are shown.
    struct Case
    {
        const char* name;
        std::vector<bool> shown;
        // Whether isUnseen() should be true: only when at least one window exists and none of them
        // is shown.
        bool idle;
    };

    const std::vector<Case> cases {
        { "no window", {}, false },
        { "one shown", { true }, false },
        { "one hidden", { false }, true },
        { "one of two hidden", { false, true }, false },
        { "both hidden", { false, false }, true },
    };

    for (const auto& c : cases)
    {
        PendingUpdates fast ([] {}, 16);
        // The 1000 ms instance shows that the unseen pace only lengthens intervals and never
        // shortens one.
        PendingUpdates slow ([] {}, 1000);
        std::vector<std::unique_ptr<Window>> windows;

        for (const auto shown : c.shown)
        {
            windows.push_back (std::make_unique<Window>());
            windows.back()->setShown (shown);
        }

        EXPECT_EQ (FramePacedTimer::isUnseen(), c.idle) << c.name;
        // While unseen, the 16 ms instance runs at unseenIntervalMs; otherwise at its own 16 ms.
        EXPECT_EQ (fast.getCurrentTimerIntervalMs(), c.idle ? FramePacedTimer::unseenIntervalMs : 16) << c.name;
        EXPECT_EQ (slow.getCurrentTimerIntervalMs(), 1000) << c.name << ": a slower timer never speeds up";

        // Destroying the frame sources has to lift the unseen pace, and the fast instance gets 16
        // ms back within the same call.
        windows.clear();
        EXPECT_FALSE (FramePacedTimer::isUnseen()) << c.name << ": the last window gone, nothing holds the pace down";
        EXPECT_EQ (fast.getCurrentTimerIntervalMs(), 16) << c.name;
    }
}

TEST_F (PendingUpdatesTest, AWindowShownAgainHasEverythingPendingDeliveredAtOnce)
{
    Deliveries seen, other;
    PendingUpdates first (seen.recorder());
    PendingUpdates second (other.recorder(), 100);
    auto window = std::make_unique<Window>();
    Window otherWindow;

    // Both hidden, so both instances are held at the unseen pace with their posts waiting.
    window->setShown (false);
    otherWindow.setShown (false);

    std::thread poster ([&] { first.post (4); second.post (1); });
    poster.join();

    // One of them shown again: delivered within the call, before any timer could tick.
    otherWindow.setShown (true);
    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.bits, 4u);
    EXPECT_EQ (other.count, 1);
    EXPECT_FALSE (first.isPending());

    // The last hidden window gone, nothing waits for a pace no one holds any more.
    otherWindow.setShown (false);
    first.post (8);
    window.reset();
    // otherWindow is hidden again and still exists, so removing the other window leaves everything
    // unseen and 8 stays pending.
    EXPECT_TRUE (first.isPending()) << "a hidden window is left: the pace stays idle";
    EXPECT_TRUE (FramePacedTimer::isUnseen());
}

TEST_F (PendingUpdatesTest, TheLastHiddenWindowGoneDeliversWhatWaited)
{
    Deliveries seen;
    PendingUpdates instance (seen.recorder());
    auto window = std::make_unique<Window>();
    window->setShown (false);

    instance.post (2);
    // With no other window left, destroying the only hidden one delivers the waiting 2 within the
    // call.
    window.reset();

    EXPECT_EQ (seen.count, 1);
    EXPECT_EQ (seen.bits, 2u);
    EXPECT_FALSE (FramePacedTimer::isUnseen());
}

TEST_F (PendingUpdatesTest, HandlersMayDestroyInstancesAndTheirTimersWhileAShownWindowDelivers)
{
    int runs = 0;
    std::unique_ptr<PendingUpdates> onlyOfItsInterval, destroyer;
    // The only instance of the 70 ms interval, so destroying it also has to stop the timer that
    // serves that interval.
    onlyOfItsInterval = std::make_unique<PendingUpdates> ([&] { ++runs; }, 70);
    destroyer = std::make_unique<PendingUpdates> ([&]
    {
        ++runs;
        onlyOfItsInterval.reset();
        // The destroyer removes the other instance and then itself while the showing of the window
        // is still delivering.
        destroyer.reset();
    }, 20);

    Window window;
    window.setShown (false);
    destroyer->post();
    onlyOfItsInterval->post();
    window.setShown (true);

    EXPECT_EQ (destroyer, nullptr);
    EXPECT_EQ (onlyOfItsInterval, nullptr);
    // At least one run: the other instance gets its own run only if it is reached before the
    // destroyer removes it.
    EXPECT_GE (runs, 1);
    EXPECT_EQ (FramePacedTimer::getNumRunning(), 0);
}
