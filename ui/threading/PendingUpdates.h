#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

/** Carries "something changed" from any thread to the message thread, as bits that tell the
    owner which kinds of change arrived.

    post() only sets bits in an atomic, so any thread may call it, the audio thread included:
    posting a message would allocate and lock inside JUCE. On the message thread the handler
    then runs with every bit posted since it last ran, and only when at least one was; any number
    of posts before that run it once.

    All instances with the same interval share one message-thread timer, which exists only while
    some instance does. Construct, deliver and destroy on the message thread; once an instance is
    gone its handler never runs again, whatever was still pending.

    What they deliver is only worth having soon while someone can see it: while windows that show
    it exist (Audience) and none of them is on screen, the shared timers tick no faster than
    idlePollIntervalMs, and the moment one is seen again everything pending is delivered.
*/
class PendingUpdates
{
public:
    using Handler = std::function<void (std::uint32_t bits)>;

    /** The bit of owners that only ever have one kind of change. */
    static constexpr std::uint32_t anyChange = 1;

    static constexpr int defaultPollIntervalMs = 30;

    /** The fastest the shared timers tick while no audience is on screen. */
    static constexpr int idlePollIntervalMs = 250;

    /** A window that shows what instances deliver, seen from construction until told otherwise.
        While at least one audience exists and none is shown, the timers run at the idle interval.
        Message thread. */
    class Audience
    {
    public:
        Audience();
        ~Audience();

        /** Shown again, it has every instance deliver what is pending at once. */
        void setShown (bool isShown);
        bool isShown() const noexcept   { return shown; }

    private:
        bool shown = true;

        JUCE_DECLARE_NON_COPYABLE (Audience)
    };

    /** True while audiences exist and none is shown (message thread). */
    static bool isIdle();

    /** Message thread. */
    explicit PendingUpdates (Handler handlerToUse, int pollIntervalMs = defaultPollIntervalMs);

    /** Message thread. For owners with a single kind of change. */
    explicit PendingUpdates (std::function<void()> handlerToUse, int pollIntervalMs = defaultPollIntervalMs);

    ~PendingUpdates();

    /** Any thread; lock-free and allocation-free. */
    void post (std::uint32_t bits = anyChange) noexcept   { pending.fetch_or (bits); }

    /** Any thread. On the message thread the handler runs now, with these bits and whatever was
        pending; elsewhere the bits are only posted.
    */
    void postOrDeliver (std::uint32_t bits = anyChange);

    /** Message thread: hands over what is pending now instead of at the next tick. */
    void deliver();

    bool isPending() const noexcept   { return pending.load() != 0; }

    int getPollIntervalMs() const noexcept   { return pollInterval; }

    /** How many instances, and how many shared timers serving them, exist now (message thread). */
    static int getNumRegistered();
    static int getNumPollers();

    /** The interval the shared timer of this instance's interval runs at now (message thread). */
    int getCurrentTimerIntervalMs() const;

private:
    class Poller;

    void run (std::uint32_t bits);

    std::atomic<std::uint32_t> pending { 0 };
    Handler handler;
    const int pollInterval;
    Poller& poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingUpdates)
};
