#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace juce
{
// JUCE's own dispatcher (juce_linux_Messaging.cpp): it blocks in poll until the next event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ZelvarBench
{
/** Runs the message loop for about this long the way a host's loop does, asleep between events.
    (MessageManager::runDispatchLoopUntil polls with a 1 ms sleep on Linux, which would count its
    own wake-ups as the message thread's work.) It may run up to one event past the time. */
inline void runMessageLoopAsleepBetweenEvents (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    // A timer of its own guarantees an event at least every 50 ms, so the loop sees the end.
    struct Tick : juce::Timer { void timerCallback() override {} } tick;
    tick.startTimer (50);

    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace ZelvarBench
