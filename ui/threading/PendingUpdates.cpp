#include "ui/threading/PendingUpdates.h"

#include "ui/threading/FramePacedTimer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
int numAudiences = 0;
int numShownAudiences = 0;
} // namespace

/** One message-thread timer for every instance of one interval, paced by the frames of a window
    on screen while there is one. Instances come and go while it delivers (a handler may destroy
    its own owner or others, or make new ones): a removed entry is only cleared then, and the list
    is compacted once no delivery is running.
*/
class PendingUpdates::Poller : private FramePacedTimer
{
public:
    explicit Poller (int intervalMs) : interval (intervalMs) {}
    ~Poller() override { stopTimer(); }

    int getInterval() const noexcept { return interval; }
    int getNumInstances() const noexcept { return numInstances; }

    void add (PendingUpdates& instance)
    {
        instances.push_back (&instance);
        ++numInstances;

        if (! isTimerRunning())
            startTimer (currentInterval());
    }

    int currentInterval() const noexcept
    {
        return PendingUpdates::isIdle() ? juce::jmax (interval, idlePollIntervalMs) : interval;
    }

    /** After the audiences changed: the timer takes the interval that holds now; leaving the idle
        state, everything pending is delivered first. */
    static void audiencesChanged (bool deliverNow)
    {
        auto& pollers = all();

        // A handler may make or destroy instances, and with them pollers: by index, and none is
        // released until the sweep ends.
        ++sweepDepth;

        for (std::size_t i = 0; i < pollers.size(); ++i)
        {
            if (deliverNow)
                pollers[i]->deliverAll();

            if (pollers[i]->isTimerRunning())
                pollers[i]->startTimer (pollers[i]->currentInterval());
        }

        --sweepDepth;

        for (std::size_t i = pollers.size(); i-- > 0;)
            if (i < pollers.size())
                releaseIfUnused (*pollers[i]);
    }

    void remove (PendingUpdates& instance)
    {
        const auto found = std::find (instances.begin(), instances.end(), &instance);

        if (found == instances.end())
            return;

        --numInstances;

        if (deliveryDepth > 0)
            *found = nullptr;
        else
            instances.erase (found);
    }

    static Poller& forInterval (int intervalMs);
    static void releaseIfUnused (Poller& poller);
    static std::vector<std::unique_ptr<Poller>>& all();

private:
    void timerCallback() override
    {
        if (deliverAll())
            releaseIfUnused (*this);
    }

    /** Returns whether this was the outermost delivery, which compacted the list. */
    bool deliverAll()
    {
        ++deliveryDepth;

        // By index: the list may grow while handlers run.
        for (std::size_t i = 0; i < instances.size(); ++i)
            if (auto* instance = instances[i])
                instance->deliver();

        if (--deliveryDepth > 0)
            return false;

        instances.erase (std::remove (instances.begin(), instances.end(), nullptr), instances.end());
        return true;
    }

    static inline int sweepDepth = 0;

    const int interval;
    std::vector<PendingUpdates*> instances;
    int numInstances = 0;
    int deliveryDepth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Poller)
};

std::vector<std::unique_ptr<PendingUpdates::Poller>>& PendingUpdates::Poller::all()
{
    static std::vector<std::unique_ptr<Poller>> pollers;
    return pollers;
}

PendingUpdates::Poller& PendingUpdates::Poller::forInterval (int intervalMs)
{
    auto& pollers = all();

    for (auto& poller : pollers)
        if (poller->getInterval() == intervalMs)
            return *poller;

    pollers.push_back (std::make_unique<Poller> (intervalMs));
    return *pollers.back();
}

void PendingUpdates::Poller::releaseIfUnused (Poller& poller)
{
    // A poller still delivering is released by that delivery once it ends, one met by a sweep of
    // all pollers by the sweep.
    if (poller.numInstances > 0 || poller.deliveryDepth > 0 || sweepDepth > 0)
        return;

    auto& pollers = all();
    pollers.erase (std::remove_if (pollers.begin(), pollers.end(), [&] (const auto& p) { return p.get() == &poller; }),
                   pollers.end());
}

//==============================================================================
PendingUpdates::PendingUpdates (Handler handlerToUse, int pollIntervalMs)
    : handler (std::move (handlerToUse)),
      pollInterval (juce::jmax (1, pollIntervalMs)),
      poller (Poller::forInterval (pollInterval))
{
    JUCE_ASSERT_MESSAGE_THREAD
    poller.add (*this);
}

PendingUpdates::PendingUpdates (std::function<void()> handlerToUse, int pollIntervalMs)
    : PendingUpdates (Handler ([update = std::move (handlerToUse)] (std::uint32_t) { if (update) update(); }), pollIntervalMs)
{
}

PendingUpdates::~PendingUpdates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    poller.remove (*this);
    Poller::releaseIfUnused (poller);
}

void PendingUpdates::postOrDeliver (std::uint32_t bits)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        run (bits | pending.exchange (0));
    else
        post (bits);
}

void PendingUpdates::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD
    run (pending.exchange (0));
}

void PendingUpdates::run (std::uint32_t bits)
{
    if (bits != 0 && handler)
        handler (bits);
}

int PendingUpdates::getNumRegistered()
{
    int count = 0;

    for (const auto& poller : Poller::all())
        count += poller->getNumInstances();

    return count;
}

int PendingUpdates::getNumPollers()
{
    return static_cast<int> (Poller::all().size());
}

int PendingUpdates::getCurrentTimerIntervalMs() const
{
    return poller.currentInterval();
}

bool PendingUpdates::isIdle()
{
    return numAudiences > 0 && numShownAudiences == 0;
}

//==============================================================================
PendingUpdates::Audience::Audience()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasIdle = isIdle();
    ++numAudiences;
    ++numShownAudiences;

    if (wasIdle)
        Poller::audiencesChanged (true);
}

PendingUpdates::Audience::~Audience()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto wasIdle = isIdle();
    --numAudiences;

    if (shown)
        --numShownAudiences;

    // The last audience gone, the timers run at their own intervals again.
    if (wasIdle != isIdle())
        Poller::audiencesChanged (wasIdle);
}

void PendingUpdates::Audience::setShown (bool isShown)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (shown == isShown)
        return;

    const auto wasIdle = isIdle();
    shown = isShown;
    numShownAudiences += shown ? 1 : -1;

    if (wasIdle != isIdle())
        Poller::audiencesChanged (wasIdle);
}
