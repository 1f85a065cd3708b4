#pragma once

namespace ZelvarTest
{
/** How many events wait in Xlib's own queue of JUCE's display connection, read without any I/O
    (XEventsQueued with QueuedAlready): events read from the socket that JUCE has not dispatched
    yet, which poll() on the socket cannot see. 0 where JUCE has no display. Message thread. */
int eventsWaitingInJucesXlibQueue();
} // namespace ZelvarTest
