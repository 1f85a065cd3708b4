#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>

/** Carries changes that arrive on other threads (the audio thread, a host restoring state) to
    the message thread, as bits that a message-thread timer hands to its owner.

    post() only sets bits in an atomic, so any thread may call it, the audio thread included:
    posting a message would allocate and lock inside JUCE. Changes made on the message thread do
    not come through here; their owners act on them at once.
*/
class PendingUpdates : private juce::Timer
{
public:
    using Handler = std::function<void (std::uint32_t bits)>;

    /** Message thread. The handler runs on the message thread with every bit posted since it
        last ran, and only when at least one was.
    */
    explicit PendingUpdates (Handler handlerToUse, int pollIntervalMs = defaultPollIntervalMs);
    ~PendingUpdates() override;

    /** Any thread. */
    void post (std::uint32_t bits) noexcept { pending.fetch_or (bits); }

    /** Message thread: hands over what is pending now instead of at the next tick. */
    void deliver();

    static constexpr int defaultPollIntervalMs = 30;

private:
    void timerCallback() override { deliver(); }

    std::atomic<std::uint32_t> pending { 0 };
    Handler handler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingUpdates)
};
