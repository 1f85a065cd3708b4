#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** Carries "something changed" from any thread to the message thread. On the message thread the
    update runs at once; any other thread, the audio thread among them, only sets a flag that a
    message-thread timer picks up, because posting a message allocates inside JUCE. Any number
    of changes before the timer fires run the update once.
*/
class PendingUpdate : private juce::Timer
{
public:
    explicit PendingUpdate (std::function<void()> updateToRun);
    ~PendingUpdate() override;

    /** Any thread. */
    void post() noexcept;

    /** Runs the update now if one is waiting (message thread). */
    void deliverPending();

    bool isPending() const noexcept { return pending.load(); }

private:
    static constexpr int pollIntervalMs = 30;

    void timerCallback() override { deliverPending(); }

    std::function<void()> update;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingUpdate)
};
