#include "ui/threading/FramePacedTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** The first whole multiple of the interval after the given time, counting one that is less
    than half an interval away as reached already. */
double nextGridPoint (double time, int intervalMs) noexcept
{
    const auto step = static_cast<double> (intervalMs);
    return (std::floor ((time + 0.5 * step) / step) + 1.0) * step;
}
} // namespace

/** What every FramePacedTimer shares, made at the first use and destroyed when JUCE shuts down:
    the running timers, the frame sources of the windows, whether frames pace the timers, and the
    one juce::Timer that calls them while no frames come (and looks for frames that stopped while
    they do). A timer stopped or destroyed while the timers are called is only cleared from the
    list then; the list is compacted once the outermost call ends.
*/
class FramePacedTimer::Pacing : public juce::DeletedAtShutdown,
                                private juce::Timer
{
public:
    Pacing() = default;

    ~Pacing() override
    {
        stopTimer();

        // A timer that outlives JUCE is no longer run by anything.
        for (auto* timer : timers)
            if (timer != nullptr)
                timer->running = false;

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Pacing)

    static Pacing& get()              { return *getInstance(); }
    static Pacing* existing()         { return getInstanceWithoutCreating(); }

    void add (FramePacedTimer& timer)
    {
        timers.push_back (&timer);
    }

    void remove (FramePacedTimer& timer)
    {
        const auto found = std::find (timers.begin(), timers.end(), &timer);

        if (found == timers.end())
            return;

        if (callDepth > 0)
            *found = nullptr;
        else
            timers.erase (found);
    }

    void addSource (FrameSource& source)
    {
        const auto wasUnseen = isUnseen();
        sources.push_back (&source);
        sourcesChanged (wasUnseen);
    }

    void removeSource (FrameSource& source)
    {
        const auto wasUnseen = isUnseen();
        sources.erase (std::remove (sources.begin(), sources.end(), &source), sources.end());
        sourcesChanged (wasUnseen);
    }

    bool isUnseen() const noexcept
    {
        return ! sources.empty()
            && std::none_of (sources.begin(), sources.end(), [] (const FrameSource* s) { return s->isOnScreen(); });
    }

    int intervalOf (const FramePacedTimer& timer) const noexcept
    {
        return timer.kind == Kind::slowWhileUnseen && isUnseen() ? juce::jmax (timer.interval, unseenIntervalMs) : timer.interval;
    }

    /** The first due time of a timer started now. */
    double firstDue (const FramePacedTimer& timer) const noexcept
    {
        // During a call of the timers the call's time: a timer started then counts from it.
        const auto now = callDepth > 0 ? callTime : nowMs();
        if (timer.kind != Kind::slowWhileUnseen)
            return now + timer.interval;

        const auto step = static_cast<double> (intervalOf (timer));
        return (std::floor (now / step) + 1.0) * step;
    }

    /** After sources came, went, or were shown or hidden: the timers that hand over what someone
        sees are called at once when a window is seen again, and take the slow pace when none is. */
    void sourcesChanged (bool wasUnseen)
    {
        const auto now = nowMs();
        const auto unseen = isUnseen();

        if (paced && std::none_of (sources.begin(), sources.end(), [] (const FrameSource* s) { return s->isAttachedToFrames(); })
            && ! sources.empty())
            paced = false;

        if (unseen != wasUnseen)
        {
            ++callDepth;
            callTime = now;

            for (std::size_t i = 0; i < timers.size(); ++i)
            {
                auto* timer = timers[i];

                if (timer == nullptr || timer->kind != Kind::slowWhileUnseen)
                    continue;

                timer->dueMs = nextGridPoint (now, intervalOf (*timer));

                if (! unseen)
                    timer->timerCallback();
            }

            endCall();
        }

        schedule();
    }

    void frameTick (double now)
    {
        const auto pacingStarts = ! paced;

        if (pacingStarts)
        {
            paced = true;
            framePeriodMs = 0.0;
        }
        else if (now > lastFrameMs)
        {
            framePeriodMs = now - lastFrameMs;
        }

        lastFrameMs = now;
        callDue (now, 0.5 * framePeriodMs);

        if (pacingStarts)
            schedule();
    }

    void checkFramesStillCome (double now)
    {
        if (paced && now - lastFrameMs > framesStoppedMs)
        {
            paced = false;
            schedule();
        }
    }

    /** Sets the shared timer for what holds now: off with nothing running, the check for stopped
        frames while frames pace the timers, else the next due time. */
    void schedule()
    {
        if (callDepth > 0)
            return;

        if (std::all_of (timers.begin(), timers.end(), [] (const FramePacedTimer* t) { return t == nullptr; }))
        {
            stopTimer();
            return;
        }

        if (paced)
        {
            if (getTimerInterval() != frameCheckIntervalMs)
                startTimer (frameCheckIntervalMs);

            return;
        }

        auto nextDue = std::numeric_limits<double>::max();

        for (const auto* timer : timers)
            if (timer != nullptr)
                nextDue = std::min (nextDue, timer->dueMs);

        startTimer (juce::jmax (1, static_cast<int> (std::ceil (nextDue - nowMs()))));
    }

    bool isPaced() const noexcept           { return paced; }
    int getSharedTimerIntervalMs() const    { return isTimerRunning() ? getTimerInterval() : 0; }

    int getNumRunning() const
    {
        return static_cast<int> (std::count_if (timers.begin(), timers.end(), [] (const FramePacedTimer* t) { return t != nullptr; }));
    }

private:
    void timerCallback() override
    {
        const auto now = nowMs();

        if (paced)
        {
            checkFramesStillCome (now);
            return;
        }

        // The shared timer fires at the earliest due time; whatever is due within a millisecond of
        // it is called in the same wake-up.
        callDue (now, 1.0);
        schedule();
    }

    /** Calls every timer due before now, or at most the given time early. */
    void callDue (double now, double earlyByMs)
    {
        ++callDepth;
        callTime = now;

        // By index, reading the list anew each time: a callback may start, stop or destroy timers.
        for (std::size_t i = 0; i < timers.size(); ++i)
        {
            auto* timer = timers[i];

            if (timer == nullptr)
                continue;

            const auto period = intervalOf (*timer);

            if (now < timer->dueMs - std::min (earlyByMs, 0.5 * period))
                continue;

            // Calls keep the interval on average; a timer a whole interval or more behind (a long
            // stall of the message thread) starts anew rather than catching up in a burst.
            if (timer->kind == Kind::slowWhileUnseen)
            {
                timer->dueMs = nextGridPoint (now, period);
            }
            else
            {
                timer->dueMs += period;

                if (timer->dueMs <= now)
                    timer->dueMs = now + period;
            }

            timer->timerCallback();
        }

        endCall();
    }

    void endCall()
    {
        if (--callDepth == 0)
            timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());
    }

    std::vector<FramePacedTimer*> timers;
    std::vector<FrameSource*> sources;
    bool paced = false;
    double lastFrameMs = 0.0;
    double framePeriodMs = 0.0;
    double callTime = 0.0;
    int callDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (Pacing)
};

JUCE_IMPLEMENT_SINGLETON (FramePacedTimer::Pacing)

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

    auto& pacing = Pacing::get();
    interval = intervalMs;

    if (! running)
    {
        running = true;
        pacing.add (*this);
    }

    dueMs = pacing.firstDue (*this);
    pacing.schedule();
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

    if (! running)
        return;

    running = false;

    if (auto* pacing = Pacing::existing())
    {
        pacing->remove (*this);
        pacing->schedule();
    }
}

int FramePacedTimer::getCurrentIntervalMs() const
{
    if (! running)
        return 0;

    auto* pacing = Pacing::existing();
    return pacing != nullptr ? pacing->intervalOf (*this) : interval;
}

bool FramePacedTimer::arePacedByFrames()
{
    auto* pacing = Pacing::existing();
    return pacing != nullptr && pacing->isPaced();
}

int FramePacedTimer::getSharedTimerIntervalMs()
{
    auto* pacing = Pacing::existing();
    return pacing != nullptr ? pacing->getSharedTimerIntervalMs() : 0;
}

int FramePacedTimer::getNumRunning()
{
    auto* pacing = Pacing::existing();
    return pacing != nullptr ? pacing->getNumRunning() : 0;
}

bool FramePacedTimer::isUnseen()
{
    auto* pacing = Pacing::existing();
    return pacing != nullptr && pacing->isUnseen();
}

void FramePacedTimer::frameTick (double now)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Pacing::get().frameTick (now);
}

void FramePacedTimer::checkFramesStillCome (double now)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* pacing = Pacing::existing())
        pacing->checkFramesStillCome (now);
}

//==============================================================================
FramePacedTimer::FrameSource::FrameSource (juce::Component& componentOnTheWindow)
    : component (componentOnTheWindow),
      frameTicks (std::make_unique<juce::VBlankAttachment> (&component, [] { FramePacedTimer::frameTick (nowMs()); }))
{
    Pacing::get().addSource (*this);
}

FramePacedTimer::FrameSource::~FrameSource()
{
    frameTicks.reset();

    if (auto* pacing = Pacing::existing())
        pacing->removeSource (*this);
}

void FramePacedTimer::FrameSource::setOnScreen (bool isOnScreen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (onScreen == isOnScreen)
        return;

    auto& pacing = Pacing::get();
    const auto wasUnseen = pacing.isUnseen();
    onScreen = isOnScreen;

    if (onScreen)
        frameTicks = std::make_unique<juce::VBlankAttachment> (&component, [] { FramePacedTimer::frameTick (nowMs()); });
    else
        frameTicks.reset();

    pacing.sourcesChanged (wasUnseen);
}
