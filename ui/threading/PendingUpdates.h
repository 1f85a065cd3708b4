#pragma once

#include "ui/threading/FramePacedTimer.h"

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

    Deliveries are paced like the editor's other periodic work (FramePacedTimer): every instance of
    one interval looks at the same moments, at the frames of an editor window on screen or from
    the one shared timer, and while every editor window is off the screen no faster than
    FramePacedTimer::unseenIntervalMs; the moment one is seen again everything pending is delivered.
    Construct, deliver and destroy on the message thread; once an instance is gone its handler
    never runs again, whatever was still pending.
*/
class PendingUpdates : private FramePacedTimer
{
public:
    using Handler = std::function<void (std::uint32_t bits)>;

    /** The bit of owners that only ever have one kind of change. */
    static constexpr std::uint32_t anyChange = 1;

    static constexpr int defaultPollIntervalMs = 30;

    /** Message thread. */
    explicit PendingUpdates (Handler handlerToUse, int pollIntervalMs = defaultPollIntervalMs);

    /** Message thread. For owners with a single kind of change. */
    explicit PendingUpdates (std::function<void()> handlerToUse, int pollIntervalMs = defaultPollIntervalMs);

    ~PendingUpdates() override;

    /** Any thread; lock-free and allocation-free. */
    void post (std::uint32_t bits = anyChange) noexcept { pending.fetch_or (bits); }

    /** Any thread. On the message thread the handler runs now, with these bits and whatever was
        pending; elsewhere the bits are only posted.
    */
    void postOrDeliver (std::uint32_t bits = anyChange);

    /** Message thread: hands over what is pending now instead of at the next tick. */
    void deliver();

    bool isPending() const noexcept { return pending.load() != 0; }

    int getPollIntervalMs() const noexcept { return pollInterval; }

    /** The interval deliveries are looked for at now (message thread). */
    int getCurrentTimerIntervalMs() const { return getCurrentIntervalMs(); }

private:
    void timerCallback() override { deliver(); }
    void run (std::uint32_t bits);

    std::atomic<std::uint32_t> pending { 0 };
    Handler handler;
    const int pollInterval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingUpdates)
};
