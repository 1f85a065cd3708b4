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
    they do).

    The timers that hand over what someone sees (a few hundred in an editor) are kept in one group
    per interval with one due time, so a frame only looks at a handful of entries. A timer stopped
    or destroyed while the timers are called is only cleared from its list then; the lists are
    compacted once the outermost call ends.
*/
class FramePacedTimer::Pacing : public juce::DeletedAtShutdown, private juce::Timer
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

        for (auto& group : groups)
            for (auto* timer : group.members)
                if (timer != nullptr)
                    timer->running = false;

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Pacing)

    static Pacing& get() { return *getInstance(); }
    static Pacing* existing() { return getInstanceWithoutCreating(); }

    void add (FramePacedTimer& timer)
    {
        if (timer.kind != Kind::slowWhileUnseen)
        {
            timers.push_back (&timer);
            return;
        }

        for (auto& group : groups)
        {
            if (group.interval == timer.interval)
            {
                group.members.push_back (&timer);
                return;
            }
        }

        groups.push_back ({ timer.interval, firstGridPoint (currentTime(), intervalOf (timer.interval, Kind::slowWhileUnseen)), { &timer } });
    }

    void remove (FramePacedTimer& timer)
    {
        auto& list = listOf (timer);
        const auto found = std::find (list.begin(), list.end(), &timer);

        if (found == list.end())
            return;

        if (callDepth > 0)
            *found = nullptr;
        else
            list.erase (found);

        compact();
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

    int intervalOf (int interval, Kind kind) const noexcept
    {
        return kind == Kind::slowWhileUnseen && isUnseen() ? juce::jmax (interval, unseenIntervalMs) : interval;
    }

    int intervalOf (const FramePacedTimer& timer) const noexcept { return intervalOf (timer.interval, timer.kind); }

    /** Now, or during a call of the timers the call's time: a timer started then counts from it. */
    double currentTime() const noexcept { return callDepth > 0 ? callTime : nowMs(); }

    /** After sources came, went, or were shown or hidden: the timers that hand over what someone
        sees are called at once when a window is seen again, and take the slow pace when none is. */
    void sourcesChanged (bool wasUnseen)
    {
        const auto now = nowMs();
        const auto unseen = isUnseen();

        if (paced && ! sources.empty()
            && std::none_of (sources.begin(), sources.end(), [] (const FrameSource* s) { return s->isAttachedToFrames(); }))
            paced = false;

        if (unseen != wasUnseen)
        {
            beginCall (now);

            for (std::size_t g = 0; g < groups.size(); ++g)
            {
                groups[g].dueMs = firstGridPoint (now, intervalOf (groups[g].interval, Kind::slowWhileUnseen));

                if (! unseen)
                    callMembers (g);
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
        // During a call of the timers (a callback that hid a window, say), once the call ends.
        if (callDepth > 0)
        {
            scheduleAfterCall = true;
            return;
        }

        scheduleAfterCall = false;

        if (timers.empty() && groups.empty())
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
            nextDue = std::min (nextDue, timer->dueMs);

        for (const auto& group : groups)
            nextDue = std::min (nextDue, group.dueMs);

        startTimer (juce::jmax (1, static_cast<int> (std::ceil (nextDue - nowMs()))));
    }

    bool isPaced() const noexcept { return paced; }
    int getSharedTimerIntervalMs() const { return isTimerRunning() ? getTimerInterval() : 0; }

    int getNumRunning() const
    {
        const auto live = [] (const std::vector<FramePacedTimer*>& list) { return static_cast<int> (std::count_if (list.begin(), list.end(), [] (const FramePacedTimer* t) { return t != nullptr; })); };

        auto count = live (timers);

        for (const auto& group : groups)
            count += live (group.members);

        return count;
    }

private:
    struct Group
    {
        int interval;
        double dueMs;
        std::vector<FramePacedTimer*> members;
    };

    /** The first whole multiple of the interval after the given time. */
    static double firstGridPoint (double time, int intervalMs) noexcept
    {
        const auto step = static_cast<double> (intervalMs);
        return (std::floor (time / step) + 1.0) * step;
    }

    std::vector<FramePacedTimer*>& listOf (const FramePacedTimer& timer)
    {
        if (timer.kind == Kind::slowWhileUnseen)
            for (auto& group : groups)
                if (std::find (group.members.begin(), group.members.end(), &timer) != group.members.end())
                    return group.members;

        return timers;
    }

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
        beginCall (now);

        // By index, reading the lists anew each time: a callback may start, stop or destroy timers,
        // and make new groups.
        for (std::size_t g = 0; g < groups.size(); ++g)
        {
            const auto period = intervalOf (groups[g].interval, Kind::slowWhileUnseen);

            if (now < groups[g].dueMs - std::min (earlyByMs, 0.5 * period))
                continue;

            groups[g].dueMs = nextGridPoint (now, period);
            callMembers (g);
        }

        for (std::size_t i = 0; i < timers.size(); ++i)
        {
            auto* timer = timers[i];

            if (timer == nullptr)
                continue;

            const auto period = timer->interval;

            if (now < timer->dueMs - std::min (earlyByMs, 0.5 * period))
                continue;

            // Calls keep the interval on average; a timer a whole interval or more behind (a long
            // stall of the message thread) starts anew rather than catching up in a burst.
            timer->dueMs += period;

            if (timer->dueMs <= now)
                timer->dueMs = now + period;

            timer->timerCallback();
        }

        endCall();
    }

    void callMembers (std::size_t group)
    {
        for (std::size_t i = 0; i < groups[group].members.size(); ++i)
            if (auto* timer = groups[group].members[i])
                timer->timerCallback();
    }

    void beginCall (double now)
    {
        if (callDepth++ == 0)
            callTime = now;
    }

    void endCall()
    {
        if (--callDepth > 0)
            return;

        compact();

        if (scheduleAfterCall)
            schedule();
    }

    void compact()
    {
        if (callDepth > 0)
            return;

        timers.erase (std::remove (timers.begin(), timers.end(), nullptr), timers.end());

        for (auto& group : groups)
            group.members.erase (std::remove (group.members.begin(), group.members.end(), nullptr), group.members.end());

        groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const Group& g) { return g.members.empty(); }), groups.end());
    }

    std::vector<FramePacedTimer*> timers;
    std::vector<Group> groups;
    std::vector<FrameSource*> sources;
    bool paced = false;
    double lastFrameMs = 0.0;
    double framePeriodMs = 0.0;
    double callTime = 0.0;
    int callDepth = 0;
    bool scheduleAfterCall = false;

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

    // A timer that hands over what is seen keeps the moments of its interval's group.
    if (running && kind == Kind::slowWhileUnseen && interval != intervalMs)
    {
        pacing.remove (*this);
        running = false;
    }

    interval = intervalMs;
    dueMs = pacing.currentTime() + intervalMs;

    if (! running)
    {
        running = true;
        pacing.add (*this);
    }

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
