#include "ui/threading/FramePacedTimer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** While frames pace the timers: looks for frames that stopped coming. */
class FrameCheck : public juce::Timer
{
public:
    void timerCallback() override   { FramePacedTimer::checkFramesStillCome (nowMs()); }
};
} // namespace

/** What every FramePacedTimer of the process shares: the running timers, and whether frames
    pace them. A timer stopped or destroyed while frame ticks call the timers is only cleared from
    the list then; the list is compacted once the outermost tick ends. */
class FramePacedTimer::Pacing
{
public:
    static std::vector<FramePacedTimer*>& running()
    {
        // Never destroyed: a timer that outlives the statics at exit (in a shared list of its
        // own, say) still finds the list when it stops.
        static auto* timers = new std::vector<FramePacedTimer*>();
        return *timers;
    }

    static FrameCheck& frameCheck()
    {
        static FrameCheck check;
        return check;
    }

    static void add (FramePacedTimer& timer)
    {
        running().push_back (&timer);
    }

    static void remove (FramePacedTimer& timer)
    {
        auto& timers = running();
        const auto found = std::find (timers.begin(), timers.end(), &timer);

        if (found == timers.end())
            return;

        if (tickDepth > 0)
            *found = nullptr;
        else
            timers.erase (found);
    }

    static void startPacing()
    {
        paced = true;
        framePeriodMs = 0.0;

        for (auto* timer : running())
            if (timer != nullptr)
                timer->ownTimer.stopTimer();

        frameCheck().startTimer (frameCheckIntervalMs);
    }

    static void stopPacing (double now)
    {
        paced = false;
        frameCheck().stopTimer();

        // Each timer's own juce::Timer first fires when the timer is due, then at its interval.
        for (auto* timer : running())
            if (timer != nullptr)
                timer->ownTimer.startTimer (juce::jlimit (1, timer->interval, (int) std::ceil (timer->dueMs - now)));
    }

    /** Now, or during a frame tick the frame's time: a timer started then counts from that frame. */
    static double currentTime()
    {
        return tickDepth > 0 ? lastFrameMs : nowMs();
    }

    static inline bool paced = false;
    static inline double lastFrameMs = 0.0;
    static inline double framePeriodMs = 0.0;
    static inline int tickDepth = 0;
};

//==============================================================================
FramePacedTimer::~FramePacedTimer()
{
    stopTimer();
}

void FramePacedTimer::startTimer (int intervalMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (intervalMs <= 0)
    {
        stopTimer();
        return;
    }

    interval = intervalMs;
    dueMs = Pacing::currentTime() + intervalMs;

    if (! running)
    {
        running = true;
        Pacing::add (*this);
    }

    if (Pacing::paced)
        ownTimer.stopTimer();
    else
        ownTimer.startTimer (intervalMs);
}

void FramePacedTimer::startTimerHz (int timesPerSecond)
{
    if (timesPerSecond > 0)
        startTimer (1000 / timesPerSecond);
    else
        stopTimer();
}

void FramePacedTimer::stopTimer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ownTimer.stopTimer();

    if (! running)
        return;

    running = false;
    Pacing::remove (*this);
}

void FramePacedTimer::ownTimerFired()
{
    if (Pacing::paced)
    {
        ownTimer.stopTimer();
        return;
    }

    // The first call after frames stopped came when the timer was due; the rest at its interval.
    if (ownTimer.getTimerInterval() != interval)
        ownTimer.startTimer (interval);

    dueMs = nowMs() + interval;

    // Last: the callback may destroy this timer.
    timerCallback();
}

bool FramePacedTimer::arePacedByFrames() noexcept
{
    return Pacing::paced;
}

void FramePacedTimer::frameTick (double now)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! Pacing::paced)
        Pacing::startPacing();
    else if (now > Pacing::lastFrameMs)
        Pacing::framePeriodMs = now - Pacing::lastFrameMs;

    Pacing::lastFrameMs = now;
    const auto halfFrame = 0.5 * Pacing::framePeriodMs;

    // By index, reading the list anew each time: a callback may start, stop or destroy timers.
    ++Pacing::tickDepth;
    auto& timers = Pacing::running();

    for (std::size_t i = 0; i < timers.size(); ++i)
    {
        auto* timer = timers[i];

        if (timer == nullptr || now < timer->dueMs - std::min (halfFrame, 0.5 * timer->interval))
            continue;

        // Calls at frames keep the interval on average; a timer a whole interval or more behind
        // (a long stall of the message thread) starts anew rather than catching up in a burst.
        timer->dueMs += timer->interval;

        if (timer->dueMs <= now)
            timer->dueMs = now + timer->interval;

        timer->timerCallback();
    }

    if (--Pacing::tickDepth == 0)
        timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
}

void FramePacedTimer::checkFramesStillCome (double now)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (Pacing::paced && now - Pacing::lastFrameMs > framesStoppedMs)
        Pacing::stopPacing (now);
}

//==============================================================================
FramePacedTimer::FrameSource::FrameSource (juce::Component& componentOnTheWindow)
    : frameTicks (&componentOnTheWindow, [] { FramePacedTimer::frameTick (nowMs()); })
{
}
