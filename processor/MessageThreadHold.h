#pragma once

#include <juce_events/juce_events.h>

/** Holds JUCE's message thread at a safe point, between two of its callbacks, from the moment
    hold() returns until this object goes.

    A host may save, restore or release the plug-in on a thread of its own while the message
    thread runs (JUCE's wrappers run one of their own on Linux): its timers, posted calls and the
    editor write the processor's state tree, which is no more thread-safe than any ValueTree, and
    would meet a copy, a swap or a teardown of it. On the message thread itself, on a thread that
    holds it already, or with no message manager, there is nothing to hold.

    Take it before any lock the message thread's callbacks take: a thread holding such a lock while
    it waits here would wait for a message thread that waits for it.

    A message thread that does not come to the hold within waitLimitMs is taken to be blocked (for
    example on the very thread that saves or releases the plug-in) and is not waited for any longer.
*/
class MessageThreadHold
{
public:
    static constexpr int waitLimitMs = 5000;

    MessageThreadHold() = default;
    ~MessageThreadHold();

    /** Any thread. True when the message thread is held (or this is the message thread). */
    bool hold();

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHold)
};
