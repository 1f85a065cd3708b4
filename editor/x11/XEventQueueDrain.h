#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Dispatches the X events that wait in Xlib's own queue of JUCE's display connection.

    JUCE reads X events only when the message loop's poll() finds the connection's socket
    readable. Any Xlib call that reads from the socket outside that dispatch (JUCE's own: its wait
    for a finished shared-memory paint at each frame, pointer and focus queries from timers) moves
    the events waiting there into Xlib's queue, where poll() cannot see them: a click or a drag
    would then wait until something else arrives on the socket, seconds on an idle editor.

    The drain looks at Xlib's queue at every frame tick of the window the component is on (JUCE's
    own vertical-blank timer, so the drain adds no timer), and dispatches what waits there through
    JUCE's own handler of the connection, as if poll() had found the socket readable. Events left
    by the frame tick itself are dispatched at the next tick, within one frame. While the window
    has no frame ticks the drain waits with it: no click or drag of the user's reaches a window
    nobody sees, and whatever waits meanwhile is dispatched at the first tick once it has.

    JUCE has no public call that runs its handler of a descriptor: this file alone uses JUCE's
    internal LinuxEventLoopInternal::invokeEventLoopCallbackForFd, and a host test
    (tests/hosts/renderer/XEventQueueDrainTests.cpp) fails if that stops dispatching Xlib's
    queue. Making poll() see the socket readable instead (an empty client message sent to the
    window, which the server hands back) costs a round trip through the X server, and the frame's
    own paint takes that message into the queue with the rest whenever the server answers after
    the next frame has begun: with every core busy, resize drags then reached the editor 111 ms
    and 2.4 s late, against 17-44 ms with this. Message thread.
*/
class XEventQueueDrain
{
public:
    /** The component must outlive the drain. */
    explicit XEventQueueDrain (juce::Component& componentOnTheWindow);

    /** How many events wait in Xlib's queue of JUCE's display connection, read without any I/O;
        0 where there is no X display. */
    static int eventsWaiting();

    /** Dispatches the events that wait in Xlib's queue through JUCE's handler of the connection,
        unless a dispatch of the drain's is already under way further up the stack. Returns
        whether it dispatched. */
    static bool dispatchWaitingEvents();

private:
    juce::VBlankAttachment frameTick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueDrain)
};
