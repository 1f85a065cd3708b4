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

        const auto expected = spanMs / c.intervalMs;
        EXPECT_NEAR ((double) timer.calls.size(), expected, 1.0);
        EXPECT_FALSE (timer.isWaitingOnItsOwnTimer());

        // Each call comes at the first frame from half a frame before the time it is due.
        for (std::size_t i = 0; i < timer.calls.size(); ++i)
        {
            const auto due = start + (double) c.intervalMs * (double) (i + 1);
            EXPECT_GE (timer.calls[i], due - 0.5 * c.framePeriodMs - 1.0e-6) << "call " << i;
            EXPECT_LE (timer.calls[i], due + c.framePeriodMs + 1.0e-6) << "call " << i;
        }
    }
}

TEST_F (FramePacedTimerTest, WhileFramesComeATimerNeverWakesTheMessageThreadByItself)
{
    RecordingTimer timer;
    timer.startTimer (20);
    EXPECT_TRUE (timer.isWaitingOnItsOwnTimer()) << "with no frames the timer needs a timer of its own";

    tick (nowMs());
    EXPECT_TRUE (FramePacedTimer::arePacedByFrames());
    EXPECT_FALSE (timer.isWaitingOnItsOwnTimer());

    // Less than the time after which frames count as stopped, but several intervals.
    ZelvarTest::pumpFor (70);
    EXPECT_TRUE (timer.calls.empty()) << "the timer ran on its own while frames paced it";

    // A timer started while frames come waits for them too.
    RecordingTimer later;
    later.startTimer (10);
    EXPECT_FALSE (later.isWaitingOnItsOwnTimer());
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
    EXPECT_TRUE (timer.isWaitingOnItsOwnTimer());
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return timer.calls.size() >= 3; }, 2000)) << "the timer stopped with the frames";

    tick (nowMs());
    EXPECT_FALSE (timer.isWaitingOnItsOwnTimer());
}

TEST_F (FramePacedTimerTest, AStalledFrameCallsATimerOnceAndItsIntervalStartsAnew)
{
    RecordingTimer timer;
    const auto start = nowMs();
    timer.startTimer (30);
    tick (start);

    // Ten intervals go by without a frame.
    tick (start + 300.0);
    EXPECT_EQ (timer.calls.size(), 1u) << "the missed intervals came in a burst";

    tick (start + 310.0);
    tick (start + 320.0);
    EXPECT_EQ (timer.calls.size(), 1u);
    tick (start + 330.0);
    EXPECT_EQ (timer.calls.size(), 2u);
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

    for (int frame = 0; frame <= 3; ++frame)
        tick (start + 10.0 * frame);

    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->calls.size(), 1u);
    EXPECT_TRUE (restarted.calls.empty()) << "a timer restarted in the tick still ran in it";
    EXPECT_TRUE (started.calls.empty()) << "a timer started in the tick ran in it";
    EXPECT_TRUE (started.isTimerRunning());

    for (int frame = 4; frame <= 9; ++frame)
        tick (start + 10.0 * frame);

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
}
