#include "ui/threading/FramePacedTimer.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Records when it was called, and runs an action of the test's in its callback. */
struct RecordingTimer : public FramePacedTimer
{
    void timerCallback() override
    {
        calls.push_back (lastTickTime);

        if (action)
            action();
    }

    std::vector<double> calls;
    std::function<void()> action;

    // The time of the frame that calls the timer, set by the fixture before each tick.
    static inline double lastTickTime = 0.0;
};

struct FramePacedTimerTest : public ::testing::Test
{
    void TearDown() override
    {
        // No frames pace anything in the tests that follow.
        FramePacedTimer::checkFramesStillCome (nowMs() + 1.0e9);
        EXPECT_FALSE (FramePacedTimer::arePacedByFrames());
    }

    static void tick (double time)
    {
        RecordingTimer::lastTickTime = time;
        FramePacedTimer::frameTick (time);
    }
};
} // namespace

TEST_F (FramePacedTimerTest, FramesCallATimerAtItsOwnRateOnAverageAndNeverMoreThanAFrameLate)
{
    struct Case
    {
        int intervalMs;
        double framePeriodMs;
    };

    const Case cases[] { { 30, 10.0 }, { 33, 10.0 }, { 33, 1000.0 / 60.0 }, { 50, 1000.0 / 60.0 }, { 100, 1000.0 / 144.0 }, { 250, 10.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.intervalMs) + " ms at frames of " + juce::String (c.framePeriodMs, 2) + " ms");
        RecordingTimer timer;
        const auto start = nowMs();
        timer.startTimer (c.intervalMs);

        constexpr double spanMs = 6000.0;
        auto frames = 0;

        for (auto t = start; t < start + spanMs; t = start + c.framePeriodMs * ++frames)
            tick (t);

        ASSERT_GE ((double) timer.calls.size(), spanMs / c.intervalMs - 1.0);
        EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs);
        const auto averageGap = (timer.calls.back() - timer.calls.front()) / (double) (timer.calls.size() - 1);
        EXPECT_NEAR (averageGap, c.intervalMs, 0.5);

        // The first call an interval after the start; then each at most half a frame early or a
        // frame late.
        EXPECT_GE (timer.calls.front(), start + c.intervalMs - 0.5 * c.framePeriodMs - 1.0e-6);
        EXPECT_LE (timer.calls.front(), start + c.intervalMs + c.framePeriodMs);

        for (std::size_t i = 1; i < timer.calls.size(); ++i)
        {
            const auto due = timer.calls.front() + (double) c.intervalMs * (double) i;
            EXPECT_GE (timer.calls[i], due - c.framePeriodMs - 1.0e-6) << "call " << i;
            EXPECT_LE (timer.calls[i], due + c.framePeriodMs + 1.0e-6) << "call " << i;
        }
    }
}

TEST_F (FramePacedTimerTest, WhileFramesComeATimerNeverWakesTheMessageThreadByItself)
{
    RecordingTimer timer;
    timer.startTimer (20);
    EXPECT_GT (FramePacedTimer::getSharedTimerIntervalMs(), 0) << "with no frames the shared timer must call it";
    EXPECT_LE (FramePacedTimer::getSharedTimerIntervalMs(), 20);

    tick (nowMs());
    EXPECT_TRUE (FramePacedTimer::arePacedByFrames());
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs)
        << "while frames come the shared timer only looks for frames that stopped";

    // Less than the time after which frames count as stopped, but several intervals.
    ZelvarTest::pumpFor (70);
    EXPECT_TRUE (timer.calls.empty()) << "the timer ran on its own while frames paced it";

    // A timer started while frames come waits for them too.
    RecordingTimer later;
    later.startTimer (10);
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs);
}

TEST_F (FramePacedTimerTest, OnceFramesStopEveryTimerRunsByItselfAgainAndFramesTakeItBack)
{
    RecordingTimer timer;
    timer.startTimer (30);
    tick (nowMs());
    ASSERT_TRUE (FramePacedTimer::arePacedByFrames());

    // The check notices the missing frames within its interval.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([] { return ! FramePacedTimer::arePacedByFrames(); },
                                        FramePacedTimer::frameCheckIntervalMs * 4));
    EXPECT_LE (FramePacedTimer::getSharedTimerIntervalMs(), 30);
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return timer.calls.size() >= 3; }, 2000)) << "the timer stopped with the frames";

    tick (nowMs());
    EXPECT_TRUE (FramePacedTimer::arePacedByFrames());
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), FramePacedTimer::frameCheckIntervalMs);
}

TEST_F (FramePacedTimerTest, AStalledFrameCallsATimerOnceAndItsIntervalStartsAnew)
{
    RecordingTimer timer;
    const auto start = nowMs();
    timer.startTimer (30);
    tick (start);

    // Ten intervals go by without a frame.
    const auto stalled = start + 300.0;
    tick (stalled);
    EXPECT_EQ (timer.calls.size(), 1u) << "the missed intervals came in a burst";

    auto time = stalled;

    while (timer.calls.size() < 2 && time < stalled + 200.0)
        tick (time += 10.0);

    ASSERT_EQ (timer.calls.size(), 2u);
    EXPECT_GE (timer.calls[1] - stalled, 30.0 - 5.0);
    EXPECT_LE (timer.calls[1] - stalled, 60.0 + 10.0);
}

TEST_F (FramePacedTimerTest, ACallbackMayStopStartOrDestroyAnyTimerDuringATick)
{
    auto first = std::make_unique<RecordingTimer>();
    auto second = std::make_unique<RecordingTimer>();
    auto third = std::make_unique<RecordingTimer>();
    RecordingTimer restarted, started;
    const auto start = nowMs();

    for (auto* timer : { first.get(), second.get(), third.get(), &restarted })
        timer->startTimer (30);

    // All four are due at the same frame: the first destroys the second before it is called,
    // and itself; the third starts another timer and restarts one that has not been called yet,
    // which then waits a whole interval; that one stops the third when it runs.
    first->action = [&] { second.reset(); first.reset(); };
    auto thirdActed = false;
    third->action = [&]
    {
        if (std::exchange (thirdActed, true))
            return;

        started.startTimer (30);
        restarted.startTimer (30);
    };
    restarted.action = [&] { third->stopTimer(); };

    auto frame = start;

    while (first != nullptr && frame < start + 200.0)
        tick (frame += 10.0);

    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->calls.size(), 1u);
    EXPECT_TRUE (restarted.calls.empty()) << "a timer restarted in the tick still ran in it";
    EXPECT_TRUE (started.calls.empty()) << "a timer started in the tick ran in it";
    EXPECT_TRUE (started.isTimerRunning());

    for (int later = 0; later < 6; ++later)
        tick (frame += 10.0);

    EXPECT_EQ (restarted.calls.size(), 2u);
    EXPECT_EQ (started.calls.size(), 2u);
    EXPECT_EQ (third->calls.size(), 2u) << "a stopped timer ran";
    EXPECT_FALSE (third->isTimerRunning());
}

TEST_F (FramePacedTimerTest, AStoppedTimerIsCalledNeitherByFramesNorByItself)
{
    RecordingTimer timer;
    const auto start = nowMs();
    timer.startTimer (30);
    timer.stopTimer();
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 0);

    tick (start + 40.0);
    FramePacedTimer::checkFramesStillCome (start + 1.0e6);
    ZelvarTest::pumpFor (100);
    EXPECT_TRUE (timer.calls.empty());

    timer.startTimer (0);
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (FramePacedTimer::getSharedTimerIntervalMs(), 0) << "the shared timer ran with no timer to call";
}

//==============================================================================
namespace
{
/** An editor window as the pacing sees it: a component with a frame source, shown or hidden. */
struct Window
{
    juce::Component component;
    FramePacedTimer::FrameSource frames { component };
};

/** A timer that only hands over what someone sees. */
struct HandOverTimer : public FramePacedTimer
{
    HandOverTimer() : FramePacedTimer (Kind::slowWhileUnseen) {}
    void timerCallback() override   { ++calls; }
    int calls = 0;
};
} // namespace

TEST_F (FramePacedTimerTest, AHiddenWindowLetsGoOfItsFramesAtOnceAndTheSharedTimerKeepsEachRate)
{
    Window window;
    RecordingTimer tick20;
    HandOverTimer handOver;
    tick20.startTimer (20);
    handOver.startTimer (30);

    tick (nowMs());
    ASSERT_TRUE (FramePacedTimer::arePacedByFrames());
    EXPECT_TRUE (window.frames.isAttachedToFrames());

    window.frames.setOnScreen (false);
    EXPECT_FALSE (window.frames.isAttachedToFrames());
    EXPECT_FALSE (FramePacedTimer::arePacedByFrames()) << "a hidden window's frames still paced the timers";
    EXPECT_TRUE (FramePacedTimer::isUnseen());
    EXPECT_EQ (tick20.getCurrentIntervalMs(), 20) << "a timer of its own rate slowed down while hidden";
    EXPECT_EQ (handOver.getCurrentIntervalMs(), FramePacedTimer::unseenIntervalMs);

    // The shared timer runs each at its rate: the 20 ms one about fifty times a second.
    tick20.calls.clear();
    const auto handOverBefore = handOver.calls;
    const auto start = nowMs();
    ZelvarTest::pumpFor (600);
    const auto elapsed = nowMs() - start;
    EXPECT_GE ((double) tick20.calls.size(), 0.5 * elapsed / 20.0) << "the shared timer did not keep the timer's rate";
    EXPECT_LE ((double) tick20.calls.size(), elapsed / 20.0 + 2.0);
    EXPECT_LE (handOver.calls - handOverBefore, (int) (elapsed / FramePacedTimer::unseenIntervalMs) + 1)
        << "a hand-over ran faster than the unseen pace";

    // Seen again: the hand-overs are called at once, and the frames take over again.
    const auto handOverHidden = handOver.calls;
    window.frames.setOnScreen (true);
    EXPECT_EQ (handOver.calls, handOverHidden + 1) << "what waited was not handed over the moment the window was seen";
    EXPECT_EQ (handOver.getCurrentIntervalMs(), 30);
    tick (nowMs());
    EXPECT_TRUE (FramePacedTimer::arePacedByFrames());
}

TEST_F (FramePacedTimerTest, TimersThatHandOverWhatIsSeenShareTheirMomentsWhateverTheirStart)
{
    // Started at different moments, they are still called in the same wake-ups.
    HandOverTimer first, second;
    const auto start = nowMs();
    first.startTimer (30);
    ZelvarTest::pumpFor (11);
    second.startTimer (30);

    // Once the later one is called, every frame that calls one calls the other.
    auto secondSeen = false;

    for (auto t = start; t < start + 600.0; t += 10.0)
    {
        const auto firstBefore = first.calls, secondBefore = second.calls;
        tick (t);
        secondSeen = secondSeen || second.calls > 0;

        if (secondSeen)
        {
            EXPECT_EQ (first.calls - firstBefore, second.calls - secondBefore) << "at " << (t - start) << " ms";
        }
    }

    EXPECT_GE (second.calls, 15);
}
